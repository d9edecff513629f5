# Clock and bus, run loop and power-on: the runtime's objects of these,
# linked with recording fakes of every unit they call (no cycrt).
cyc_gtest(clock_units_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_test.cpp
    ${CYC_UNIT_OBJECTS_CLOCK} ${CMAKE_CURRENT_LIST_DIR}/clock_fakes.cpp
  LABELS sanitize windows UNITY)

# Power-on, the reset sequence and whole frames on the real units.
cyc_gtest_part(core_machine_test ${CMAKE_CURRENT_LIST_DIR}/machine_integration_test.cpp)
