# The path tables of the save-state, isolated-call and inside-a-frame
# save-state tests again, built
# against the compiled code of public images the equivalence tests
# translate (tests/generated): each image joins the tables as a row, and
# its compiled path runs for real (the interpreter path runs in the plain
# build). The tests' code is that of the plain programs (state.cmake,
# snapshot.cmake); each program names its image.
if(NOT CMAKE_CROSSCOMPILING)
  foreach(row "board1|holy-mapperel/M1_P128K_C32K_W8K.nes" "board4|holy-mapperel/M4_P256K_C256K.nes"
              "sprdma_and_dmc_dma|nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes")
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 name)
    list(GET cols 1 rom)
    add_executable(services_compiled_${name} ${CMAKE_CURRENT_LIST_DIR}/compiled_rom.cpp)
    target_link_libraries(services_compiled_${name} PRIVATE state_test_code snapshot_test_code
      state_inside_test_code eqrt_${name} ${CYC_GTEST})
    target_compile_definitions(services_compiled_${name} PRIVATE SERVICES_COMPILED_ROM_PATH="${rom}")
    gtest_discover_tests(services_compiled_${name} TEST_FILTER "Paths/*/compiled"
      TEST_PREFIX "compiled_${name}." PROPERTIES LABELS native TIMEOUT 1200 DISCOVERY_TIMEOUT 120)
  endforeach()
endif()
