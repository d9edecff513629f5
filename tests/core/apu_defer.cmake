# The audio channels' deferred work against the per-cycle work, on whole
# machines running audio-heavy public test ROMs.
cyc_gtest(apu_defer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apu_defer_test.cpp
  LIBS cycrt
  LABELS windows)
