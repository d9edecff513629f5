# CPU core and interpreter against a scripted flat 64 KB bus (no cycrt).
cyc_unit_objects(cpu_under_test UNIT CPU ${CMAKE_CURRENT_LIST_DIR}/cpu_fake_bus.cpp)
cyc_gtest(cpu_steps_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_steps_test.cpp
  LIBS cpu_under_test
  LABELS sanitize windows)
cyc_gtest(cpu_interrupt_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_interrupt_test.cpp
  LIBS cpu_under_test
  LABELS sanitize windows)
cyc_gtest(cpu_interp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_interp_test.cpp
  LIBS cpu_under_test
  LABELS sanitize windows)
cyc_gtest(cpu_nestest_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_nestest_test.cpp
  LIBS cpu_under_test
  LABELS sanitize windows)
cyc_gtest(cpu_loops_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loops_test.cpp
  LIBS cpu_under_test
  LABELS sanitize windows)
