# The whole machine: a run of dots in one call against single dots.
cyc_gtest(ppu_run_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_run_test.cpp
  LIBS ppu_snapshot cycrt
  LABELS sanitize windows)
