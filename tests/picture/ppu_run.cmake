# The whole machine: a run of dots in one call against single dots.
cyc_gtest(ppu_run_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_run_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppu_snapshot.cpp
  LIBS cycrt
  LABELS sanitize windows)
