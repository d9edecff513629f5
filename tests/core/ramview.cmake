# RAM views over a view table of the test's own, with the runtime's objects.
cyc_gtest(ramview_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ramview_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ramview_capture_test.cpp
    ${CYC_RUNTIME_OBJECTS}
  LABELS sanitize UNITY)

# The log written by one process, merged and rewritten by another, equals
# the expected file byte for byte; the Windows build writes the same bytes.
add_executable(ramview_log_tool ${CMAKE_CURRENT_LIST_DIR}/ramview_log_tool.cpp)
target_link_libraries(ramview_log_tool PRIVATE cycrt)
if(WIN32)
  set(run RUN=${CMAKE_CROSSCOMPILING_EMULATOR})
else()
  set(run RUN=)
endif()
add_test(NAME core/ramview_log_two_runs
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:ramview_log_tool> -DOUT=${CMAKE_CURRENT_BINARY_DIR}/ramview_capture.log
    -DGOLDEN=${CMAKE_CURRENT_LIST_DIR}/golden/ramview_capture.log -D${run}
    -P ${CMAKE_CURRENT_LIST_DIR}/scripts/ramview_log.cmake)
set_tests_properties(core/ramview_log_two_runs PROPERTIES LABELS "windows" TIMEOUT 300)
