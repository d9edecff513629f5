# NROM programs, assembled at build time, whose loops come back to their
# own state (idle waits, countdowns) with interrupts landing inside them, or
# are left and come back to with the registers they had (a delay routine
# called from loops that work in RAM): compiled code counts passes by the
# interpreter's rule and must give the machine of the interpreter that runs
# every pass.
if(NOT CMAKE_CROSSCOMPILING)
  set(src ${CMAKE_CURRENT_LIST_DIR}/loops)
  foreach(program loops excursions)
    set(rom ${CMAKE_CURRENT_BINARY_DIR}/${program}.nes)
    cyc_cc65_object(obj ${src}/${program}.s)
    cyc_cc65_link(${rom} ${src}/loops.cfg ${obj})
    cyc_native_equivalence(${program} ${rom} 120 f0 0 90 BANKS 4)
  endforeach()
endif()
