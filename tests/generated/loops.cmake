# An NROM program, assembled at build time, whose loops come back to their
# own state (idle waits, countdowns) with interrupts landing inside them:
# compiled code counts their passes by the interpreter's rule and must give
# the machine of the interpreter that runs every pass.
if(NOT CMAKE_CROSSCOMPILING)
  set(src ${CMAKE_CURRENT_LIST_DIR}/loops)
  set(rom ${CMAKE_CURRENT_BINARY_DIR}/loops.nes)
  cyc_cc65_object(obj ${src}/loops.s)
  cyc_cc65_link(${rom} ${src}/loops.cfg ${obj})
  cyc_native_equivalence(loops ${rom} 120 f0 0 90 BANKS 4)
endif()
