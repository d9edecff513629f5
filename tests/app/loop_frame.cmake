# One frame of play on the synthetic game image.
cyc_gtest_part(app_machine_test ${CMAKE_CURRENT_LIST_DIR}/loop_frame_test.cpp)
