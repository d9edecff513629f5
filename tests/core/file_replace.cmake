# Replacing files whole and durably, the step every saved file goes through.
cyc_gtest(file_replace_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_replace_test.cpp
  LIBS cycrt ${CMAKE_DL_LIBS}
  LABELS sanitize windows)
