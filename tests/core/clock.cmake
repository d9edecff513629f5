# Clock and bus, run loop and power-on, compiled with recording fakes of
# every unit they call (no cycrt).
set(CYC_CLOCK_UNDER_TEST
  ${CMAKE_SOURCE_DIR}/runtime/core/clock.cpp
  ${CMAKE_SOURCE_DIR}/runtime/core/run.cpp
  ${CMAKE_SOURCE_DIR}/runtime/core/machine.cpp
  ${CMAKE_SOURCE_DIR}/runtime/cart/cart_caps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_fakes.cpp)
cyc_gtest(clock_units_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine_test.cpp
    ${CYC_CLOCK_UNDER_TEST}
  LABELS sanitize windows)

# Power-on, the reset sequence and whole frames on the real units.
cyc_gtest(machine_integration_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_integration_test.cpp
  LIBS cycrt
  LABELS sanitize windows)

# Benchmark (not a test): frames and CPU cycles per second.
if(NOT WIN32)
  add_executable(clock_bench ${CMAKE_CURRENT_LIST_DIR}/clock_bench.cpp)
  target_link_libraries(clock_bench PRIVATE cycrt)
endif()
