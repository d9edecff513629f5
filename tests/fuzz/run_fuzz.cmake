# One bounded, repeatable fuzz run: cmake -DFUZZER=exe -DCORPUS=dir
#   -DWORK=dir -DRUNS=n -P run_fuzz.cmake
# New inputs go to WORK (emptied first), never into the committed corpus;
# a crashing input is kept in WORK as crash-*.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -timeout=60 -print_final_stats=1
                        "-artifact_prefix=${WORK}/" "${WORK}/corpus" "${CORPUS}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (exit ${rc}); the input is in ${WORK}")
endif()
