# Snapshots, isolated scopes and committed calls on the whole machine.
cyc_services_test_code(snapshot_test_code ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp)
cyc_gtest(snapshot_test
  LIBS snapshot_test_code services_no_compiled_rom cycrt
  LABELS sanitize windows)
