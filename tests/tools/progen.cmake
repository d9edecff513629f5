# The program generator: seeds, coverage and static checks of the code it
# makes, and its programs run in the machine (also under Wine: a seed must
# give the same program on both hosts).
cyc_gtest(progen_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/progen_test.cpp
  LIBS progen nesrun_session cycrt LABELS windows)
