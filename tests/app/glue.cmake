# The glue on the synthetic game image (the build assembles it).
cyc_gtest_part(app_machine_test ${CMAKE_CURRENT_LIST_DIR}/glue_test.cpp)
