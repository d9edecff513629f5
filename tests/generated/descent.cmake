# An MMC1 program, assembled at build time, for the translator's descent
# without a profile: which starts it takes (vectors of every bank the board
# can put at $F000, calls, jumps, branches, the neighbouring bank of a
# switch unit) and where it stops (indirect jumps, returns pushed by hand,
# the bytes after a call whose routine takes its return address). Translated
# with no profile, the program must also run exactly as on the interpreter.
if(NOT CMAKE_CROSSCOMPILING)
  set(src ${CMAKE_CURRENT_LIST_DIR}/descent)
  set(rom ${CMAKE_CURRENT_BINARY_DIR}/descent.nes)
  cyc_cc65_object(obj ${src}/descent.s)
  cyc_cc65_link(${rom} ${src}/descent.cfg ${obj})
  add_custom_target(descent_image DEPENDS ${rom})

  cyc_gtest(translator_descent_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/descent_test.cpp
    LIBS nestrans_core cycrt LABELS sanitize)
  add_dependencies(translator_descent_test descent_image)
  target_compile_definitions(translator_descent_test PRIVATE DESCENT_ROM="${rom}")

  cyc_translated_runtime(eqrt_descent ROM ${rom} BANKS 16)
  cyc_gtest(native_eq_descent
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/equivalence_image.cpp
    LIBS equivalence_run nesrun_session nesrun_core eqrt_descent
    LABELS native)
  target_compile_definitions(native_eq_descent PRIVATE EQ_SUITE=Equivalence_descent EQ_ROM="${rom}" EQ_FRAMES=20
    EQ_MODE="6000" EQ_EXPECT_PASS=1 EQ_MIN_SHARE=50)
endif()
