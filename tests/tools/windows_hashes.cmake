# The Windows runner must produce the native runner's per-frame hashes: the
# Windows build is configured with CYC_NATIVE_NESRUN pointing at the native
# nesrun, and each case runs both (the Windows one under Wine) and compares.
if(WIN32 AND CYC_NATIVE_NESRUN)
  set(roms "${CMAKE_SOURCE_DIR}/../shared/testroms/nes-test-roms")
  foreach(case
      "spritecans|spritecans-2011/spritecans.nes|300|"
      "bladebuster|other/BladeBuster.nes|300|"
      "dmc_dma|dmc_dma_during_read4/dma_2007_read.nes|120|"
      "pal_apu|pal_apu_tests/01.len_ctr.nes|120|--pal"
      "phase3|ppu_vbl_nmi/rom_singles/05-nmi_timing.nes|200|--phase 3")
    string(REPLACE "|" ";" f "${case}")
    list(GET f 0 name)
    list(GET f 1 rom)
    list(GET f 2 frames)
    list(GET f 3 extra)
    add_test(NAME windows_hashes/${name}
      COMMAND ${CMAKE_COMMAND} -DNATIVE=${CYC_NATIVE_NESRUN} -DWINEXE=$<TARGET_FILE:nesrun> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
              -DROM=${roms}/${rom} -DFRAMES=${frames} "-DEXTRA=${extra}"
              -P ${CMAKE_CURRENT_LIST_DIR}/scripts/compare_hashes.cmake)
    set_tests_properties(windows_hashes/${name} PROPERTIES LABELS "roms;windows" TIMEOUT 600)
  endforeach()
endif()
