# The path tables of the save-state, isolated-call and inside-a-frame
# save-state tests again, built
# against the compiled code of public images the equivalence tests
# translate (tests/generated): each image joins the tables as a row, and
# its compiled path runs for real (the interpreter path runs in the plain
# build). The tests are compiled once; each program names its image.
if(NOT CMAKE_CROSSCOMPILING)
  cyc_test_objects(services_compiled_tests ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp ${CMAKE_CURRENT_LIST_DIR}/state_inside_test.cpp)
  target_compile_definitions(services_compiled_tests PRIVATE CYC_TESTROMS="${CYC_TESTROMS_RUN}"
    CYC_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SERVICES_COMPILED_ROM=services_compiled_rom)
  foreach(row "board1|holy-mapperel/M1_P128K_C32K_W8K.nes" "board4|holy-mapperel/M4_P256K_C256K.nes"
              "sprdma_and_dmc_dma|nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes")
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 name)
    list(GET cols 1 rom)
    add_executable(services_compiled_${name} ${CMAKE_CURRENT_LIST_DIR}/compiled_rom.cpp)
    target_link_libraries(services_compiled_${name} PRIVATE services_compiled_tests eqrt_${name} ${CYC_GTEST})
    target_compile_definitions(services_compiled_${name} PRIVATE SERVICES_COMPILED_ROM_PATH="${rom}")
    gtest_discover_tests(services_compiled_${name} TEST_FILTER "Paths/*/compiled"
      TEST_PREFIX "compiled_${name}." PROPERTIES LABELS native TIMEOUT 1200 DISCOVERY_TIMEOUT 120)
  endforeach()
endif()
