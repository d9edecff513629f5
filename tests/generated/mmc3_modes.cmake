# An MMC3 program, assembled at build time, that runs one bank's routine at
# $C000 (PRG mode 0) and at $8000 (PRG mode 1): the same bank compiled for
# two slots, equivalent to the interpreter in both; its hook sites stop
# compiled code where the interpreter stops.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(CYC_CA65 ca65 REQUIRED)
  find_program(CYC_LD65 ld65 REQUIRED)
  set(src ${CMAKE_CURRENT_LIST_DIR}/mmc3_modes)
  set(rom ${CMAKE_CURRENT_BINARY_DIR}/mmc3_modes.nes)
  add_custom_command(OUTPUT ${rom}
    COMMAND ${CYC_CA65} ${src}/mmc3_modes.s -o ${CMAKE_CURRENT_BINARY_DIR}/mmc3_modes.o
    COMMAND ${CYC_LD65} -C ${src}/mmc3_modes.cfg ${CMAKE_CURRENT_BINARY_DIR}/mmc3_modes.o -o ${rom}
    DEPENDS ${src}/mmc3_modes.s ${src}/mmc3_modes.cfg
    COMMENT "Assembling the MMC3 PRG-mode program")
  cyc_native_equivalence(mmc3_modes ${rom} 120 6000 1 50 BANKS 8 SITES ${src}/sites.toml)
  # 8 KB bank 2 = 4 KB bank 4, at $8000 (slot 0) and $C000 (slot 4).
  target_compile_definitions(native_eq_mmc3_modes PRIVATE EQ_BANK_IN_TWO_SLOTS=4 EQ_SLOT_A=0 EQ_SLOT_B=4
    EQ_HOOK_SITES=1)
endif()
