# Board probe: a 6502 program assembled with cc65 at build time that runs a
# script of register writes, reads and timed IRQ windows on the whole
# machine; the test patches the header and script per case.
find_program(CYC_CA65 ca65 REQUIRED)
find_program(CYC_LD65 ld65 REQUIRED)
set(CYC_PROBE_DIR ${CMAKE_CURRENT_LIST_DIR}/probe)
set(CYC_PROBE_ROM ${CMAKE_CURRENT_BINARY_DIR}/probe.nes)
add_custom_command(OUTPUT ${CYC_PROBE_ROM}
  COMMAND ${CYC_CA65} ${CYC_PROBE_DIR}/probe.s -o ${CMAKE_CURRENT_BINARY_DIR}/probe.o
  COMMAND ${CYC_LD65} -C ${CYC_PROBE_DIR}/probe.cfg ${CMAKE_CURRENT_BINARY_DIR}/probe.o -o ${CYC_PROBE_ROM}
  DEPENDS ${CYC_PROBE_DIR}/probe.s ${CYC_PROBE_DIR}/probe.cfg
  COMMENT "Assembling the board probe")
add_custom_target(cart_probe_rom DEPENDS ${CYC_PROBE_ROM})

cyc_gtest(cart_boards_probe_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/boards_probe_test.cpp
  LIBS cycrt
  LABELS windows)
if(TARGET cart_boards_probe_test)
  add_dependencies(cart_boards_probe_test cart_probe_rom)
  if(WIN32)
    set(CYC_PROBE_ROM_RUN "Z:${CYC_PROBE_ROM}")
  else()
    set(CYC_PROBE_ROM_RUN "${CYC_PROBE_ROM}")
  endif()
  target_compile_definitions(cart_boards_probe_test PRIVATE CYC_PROBE_ROM="${CYC_PROBE_ROM_RUN}")
endif()
