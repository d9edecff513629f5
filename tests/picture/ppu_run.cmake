# The whole machine: a run of dots in one call against single dots.
cyc_gtest_part(picture_machine_test ${CMAKE_CURRENT_LIST_DIR}/ppu_run_test.cpp)
