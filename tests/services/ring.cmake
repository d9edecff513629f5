# The ring reads only the cycle count and the isolation flag of the clock, so
# its test links the unit with those two globals alone.
cyc_gtest(ring_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ring_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ring_fake_clock.cpp ${CYC_UNIT_OBJECTS_RING}
  LABELS windows UNITY)
