# Runs of PRG ROM code that count a repeating loop's passes at once against
# the plain run, on the whole machine.
cyc_gtest_part(core_machine_test ${CMAKE_CURRENT_LIST_DIR}/interp_loops_test.cpp)
