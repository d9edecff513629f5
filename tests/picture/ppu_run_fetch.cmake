# The whole machine: the end of each rendered line run in one call against
# single dots, from bent start states.
cyc_gtest_part(picture_machine_test ${CMAKE_CURRENT_LIST_DIR}/ppu_run_fetch_test.cpp)
