# An NROM program, assembled at build time, whose loops come back to their
# own state (idle waits, countdowns) with interrupts landing inside them:
# compiled code counts their passes by the interpreter's rule and must give
# the machine of the interpreter that runs every pass.
if(NOT CMAKE_CROSSCOMPILING)
  set(src ${CMAKE_CURRENT_LIST_DIR}/loops)
  set(rom ${CMAKE_CURRENT_BINARY_DIR}/loops.nes)
  add_custom_command(OUTPUT ${rom}
    COMMAND ${CYC_CA65} ${src}/loops.s -o ${CMAKE_CURRENT_BINARY_DIR}/loops.o
    COMMAND ${CYC_LD65} -C ${src}/loops.cfg ${CMAKE_CURRENT_BINARY_DIR}/loops.o -o ${rom}
    DEPENDS ${src}/loops.s ${src}/loops.cfg
    COMMENT "Assembling the loops program")
  cyc_native_equivalence(loops ${rom} 120 f0 0 90 BANKS 4)
endif()
