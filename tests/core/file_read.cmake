# Reading outside files under a bound, on the runtime's own reader.
cyc_gtest(file_read_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_read_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
