# Picture ROMs without a verdict of their own: their frames must keep the
# hashes reviewed once by looking at the pictures (golden/*.txt). Regenerate
# a file with: cmake -DNESRUN=... -DROM=... -DFRAMES=... -DGOLDEN=... -DUPDATE=1
#   -P scripts/golden_hashes.cmake
if(NOT WIN32)
  set(roms "${CMAKE_SOURCE_DIR}/../shared/testroms/nes-test-roms")
  # name | ROM | frames [| nesrun options]
  foreach(case
      # Board 22 (VRC2a): CHR banks 0-127 shown as their numbers, one every
      # 16 frames (the chip drops bit 0 of each register).
      "m22chrbankingtest|m22chrbankingtest/0-127.nes|2070"
      # Board 5 (MMC5): a bordered field on console nametable page 0 that
      # bobs up and down over fill-mode neighbours; the scanline IRQ at line
      # 159 moves the picture to page 1 (a column of digits on stripes).
      "mmc5test|mmc5test/mmc5test.nes|120"
      # Board 5: the CHR bank sets in 8x16 and 8x8 sprite frames, extended
      # attributes, fill mode and the bank write order, each toggled by a
      # button press: SELECT (extended attributes), UP twice (fill mode on,
      # off), START (8x8 sprites), A and B (pattern tables), RIGHT (write
      # order), SELECT (extended attributes off).
      "mmc5test_v2|mmc5test_v2/mmc5test.nes|100|--hold select@10-12 --hold up@20-22 --hold up@30-32 --hold start@40-42 --hold a@50-52 --hold b@60-62 --hold right@70-72 --hold select@80-82"
      # Board 5: colour bars timed by the scanline IRQ, drawn by code the
      # program copied into ExRAM and runs from there.
      "exram|exram/mmc5exram.nes|60")
    string(REPLACE "|" ";" f "${case}")
    list(GET f 0 name)
    list(GET f 1 rom)
    list(GET f 2 frames)
    set(opts "")
    list(LENGTH f nf)
    if(nf GREATER 3)
      list(GET f 3 opts)
    endif()
    add_test(NAME golden_hashes/${name}
      COMMAND ${CMAKE_COMMAND} -DNESRUN=$<TARGET_FILE:nesrun> -DROM=${roms}/${rom} -DFRAMES=${frames} "-DOPTS=${opts}"
              -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/golden/${name}.txt -P ${CMAKE_CURRENT_LIST_DIR}/scripts/golden_hashes.cmake)
    set_tests_properties(golden_hashes/${name} PROPERTIES LABELS roms TIMEOUT 600)
  endforeach()
endif()
