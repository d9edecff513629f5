# Picture ROMs without a verdict of their own: their frames must keep the
# hashes reviewed once by looking at the pictures (golden/*.txt). Regenerate
# a file with: cmake -DNESRUN=... -DROM=... -DFRAMES=... -DGOLDEN=... -DUPDATE=1
#   -P scripts/golden_hashes.cmake
if(NOT WIN32)
  set(roms "${CMAKE_SOURCE_DIR}/../shared/testroms/nes-test-roms")
  # name | ROM | frames
  foreach(case
      # Board 22 (VRC2a): CHR banks 0-127 shown as their numbers, one every
      # 16 frames (the chip drops bit 0 of each register).
      "m22chrbankingtest|m22chrbankingtest/0-127.nes|2070")
    string(REPLACE "|" ";" f "${case}")
    list(GET f 0 name)
    list(GET f 1 rom)
    list(GET f 2 frames)
    add_test(NAME golden_hashes/${name}
      COMMAND ${CMAKE_COMMAND} -DNESRUN=$<TARGET_FILE:nesrun> -DROM=${roms}/${rom} -DFRAMES=${frames}
              -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/golden/${name}.txt -P ${CMAKE_CURRENT_LIST_DIR}/scripts/golden_hashes.cmake)
    set_tests_properties(golden_hashes/${name} PROPERTIES LABELS roms TIMEOUT 600)
  endforeach()
endif()
