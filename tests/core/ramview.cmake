# RAM views over a view table of the test's own, with the runtime's objects.
cyc_gtest(ramview_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ramview_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ramview_capture_test.cpp
    $<TARGET_OBJECTS:cycrt_core>
  LABELS sanitize)
