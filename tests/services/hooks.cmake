# Hook sites firing on the whole machine, with sites of the test's own.
cyc_gtest(hooks_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hooks_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
