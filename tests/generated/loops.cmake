# NROM programs, assembled at build time, whose loops come back to their
# own state (idle waits, countdowns) with interrupts landing inside them, or
# are left and come back to with the registers they had (a delay routine
# called from loops that work in RAM): compiled code counts passes by the
# interpreter's rule and must give the machine of the interpreter that runs
# every pass, at every CPU/picture phase of both regions.
if(NOT CMAKE_CROSSCOMPILING)
  set(src ${CMAKE_CURRENT_LIST_DIR}/loops)
  foreach(program loops excursions)
    set(rom ${CMAKE_CURRENT_BINARY_DIR}/${program}.nes)
    cyc_cc65_object(obj ${src}/${program}.s)
    cyc_cc65_link(${rom} ${src}/loops.cfg ${obj})
    cyc_native_equivalence(${program} ${rom} 120 f0 0 90 BANKS 4)
    # Where a pass lands in the picture unit's and the audio unit's time.
    target_compile_definitions(native_eq_${program} PRIVATE EQ_EVERY_TIMING=1)
  endforeach()
endif()
