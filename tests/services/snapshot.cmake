# Snapshots, isolated scopes and committed calls on the whole machine.
cyc_gtest(snapshot_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp
  LIBS cycrt
  LABELS sanitize windows)
