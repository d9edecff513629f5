# Board probe: a 6502 program assembled with cc65 at build time that runs a
# script of register writes, reads and timed IRQ windows on the whole
# machine; the test patches the header and script per case.
set(CYC_PROBE_DIR ${CMAKE_CURRENT_LIST_DIR}/probe)
set(CYC_PROBE_ROM ${CMAKE_CURRENT_BINARY_DIR}/probe.nes)
cyc_cc65_object(probe_obj ${CYC_PROBE_DIR}/probe.s)
cyc_cc65_link(${CYC_PROBE_ROM} ${CYC_PROBE_DIR}/probe.cfg ${probe_obj})
add_custom_target(cart_probe_rom DEPENDS ${CYC_PROBE_ROM})

cyc_gtest(cart_boards_probe_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/boards_probe_test.cpp
  LIBS cycrt
  LABELS windows)
if(TARGET cart_boards_probe_test)
  add_dependencies(cart_boards_probe_test cart_probe_rom)
  target_compile_definitions(cart_boards_probe_test PRIVATE CYC_PROBE_ROM="${CYC_TEST_PATH_PREFIX}${CYC_PROBE_ROM}")
endif()
