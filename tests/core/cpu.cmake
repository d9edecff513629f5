# CPU core and interpreter against a scripted flat 64 KB bus (no cycrt).
cyc_unit_objects(cpu_under_test UNIT CPU ${CMAKE_CURRENT_LIST_DIR}/cpu_fake_bus.cpp)
cyc_gtest(cpu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_steps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_interrupt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_interp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cpu_nestest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loops_test.cpp
  LIBS cpu_under_test
  LABELS sanitize windows UNITY)
