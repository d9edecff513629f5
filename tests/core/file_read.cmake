# Reading outside files under a bound, on the runtime's own reader.
cyc_gtest_part(core_machine_test ${CMAKE_CURRENT_LIST_DIR}/file_read_test.cpp)
