# The trace, the machine-wide state hashes and text dumps, on the whole
# machine; the text is compared byte for byte on both targets.
cyc_gtest(trace_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
