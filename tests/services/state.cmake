# The save-state image and state files on the whole machine.
cyc_gtest(state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
