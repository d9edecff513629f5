# A program that copies routines into RAM, runs them and patches them: one
# interpreter run writes the capture log, the translator makes RAM views of
# the routines in it, and the program runs the same with its views as on the
# interpreter alone.
if(NOT CMAKE_CROSSCOMPILING)
  set(src ${CMAKE_CURRENT_LIST_DIR}/ram_code)
  set(rom ${CMAKE_CURRENT_BINARY_DIR}/ram_code.nes)
  add_custom_command(OUTPUT ${rom}
    COMMAND ${CYC_CA65} ${src}/ram_code.s -o ${CMAKE_CURRENT_BINARY_DIR}/ram_code.o
    COMMAND ${CYC_LD65} -C ${src}/ram_code.cfg ${CMAKE_CURRENT_BINARY_DIR}/ram_code.o -o ${rom}
    DEPENDS ${src}/ram_code.s ${src}/ram_code.cfg
    COMMENT "Assembling the RAM-code program")
  cyc_profiled_runtime(eqrt_ram_code ROM ${rom} FRAMES 60 RAM_VIEWS BANKS 4)
  cyc_gtest(native_ram_views_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ram_views_test.cpp
    LIBS eqrt_ram_code
    LABELS native)
  target_compile_definitions(native_ram_views_test PRIVATE RAM_CODE_ROM="${rom}")
endif()
