# The mod interface's memory, register and hook access on the whole machine.
cyc_gtest(mod_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mod_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
