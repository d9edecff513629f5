# Generated programs with every fast path against the plain paths; one test
# per program, so ctest spreads them.
cyc_gtest(programs_tiers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/programs_test.cpp
  LIBS nesdiff_session progen nesrun_session cycrt LABELS native COST 20)
