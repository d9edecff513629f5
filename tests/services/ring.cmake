# The ring reads only the cycle count and the isolation flag of the clock, so
# its test builds the unit against those two globals alone.
cyc_gtest(ring_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ring_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ring_fake_clock.cpp ${CYC_SRC_RING}
  LABELS windows)
