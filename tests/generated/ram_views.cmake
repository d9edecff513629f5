# A program that copies routines into RAM, runs them and patches them: one
# interpreter run writes the capture log, the translator makes RAM views of
# the routines in it, and the program runs the same with its views as on the
# interpreter alone.
if(NOT CMAKE_CROSSCOMPILING)
  set(rom ${CMAKE_CURRENT_BINARY_DIR}/ram_code.nes)
  cyc_cc65_object(obj ${CMAKE_CURRENT_LIST_DIR}/ram_code/ram_code.s)
  cyc_cc65_link(${rom} ${CMAKE_CURRENT_LIST_DIR}/ram_code/ram_code.cfg ${obj})
  cyc_profiled_runtime(eqrt_ram_code ROM ${rom} FRAMES 60 RAM_VIEWS BANKS 4)
  cyc_gtest(native_ram_views_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ram_views_test.cpp
    LIBS eqrt_ram_code
    LABELS native)
  target_compile_definitions(native_ram_views_test PRIVATE RAM_CODE_ROM="${rom}")
endif()
