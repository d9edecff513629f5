# The clock tests' fakes also stand in for what the lazy picture unit calls.
if(TARGET clock_units_test)
  target_sources(clock_units_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sync_fakes.cpp)
endif()

# The lazy picture unit against the per-tick clock on the whole machine.
cyc_gtest_part(core_machine_test ${CMAKE_CURRENT_LIST_DIR}/sync_test.cpp)
