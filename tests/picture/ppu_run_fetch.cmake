# The whole machine: the end of each rendered line run in one call against
# single dots, from bent start states.
cyc_gtest(ppu_run_fetch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_run_fetch_test.cpp
  LIBS ppu_snapshot cycrt
  LABELS sanitize windows)
