# The save-state image and state files on the whole machine.
cyc_services_test_code(state_test_code ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp)
cyc_gtest(state_test
  LIBS state_test_code services_no_compiled_rom cycrt
  LABELS sanitize windows)
# Savestate hooks stay registered for the process: a program of their own.
cyc_gtest(state_mod_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_mod_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
# Bounded mutation of images; its worth is in the sanitizer build.
cyc_gtest(state_fuzz_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_fuzz_test.cpp
  LIBS cycrt
  LABELS sanitize)
# Every byte of the small records changed: refused, or harmless when loaded.
# Native only: its frames run on the per-cycle path (the cycle bound needs
# the trace hook), some half a minute of CPU, ten times that sanitized.
cyc_gtest(state_sweep_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_sweep_test.cpp
  LIBS cycrt)
cyc_uses_fds_bios(state_sweep_test)
# Saves and loads from the mod's callbacks inside a frame; its plugin stays
# registered for the process: a program of its own.
cyc_services_test_code(state_inside_test_code ${CMAKE_CURRENT_LIST_DIR}/state_inside_test.cpp)
cyc_gtest(state_inside_test
  LIBS state_inside_test_code services_no_compiled_rom cycrt
  LABELS sanitize windows)
