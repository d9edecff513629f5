# The runner's own parts, without the machine; also run under Wine.
cyc_gtest(runner_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runner_core_test.cpp
  LIBS nesrun_core LABELS windows sanitize)

# nestest's golden log through the interpreter, stepped in the whole machine.
cyc_gtest(nestest_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/nestest_test.cpp
  LIBS nesrun_session cycrt LABELS roms windows)

# Same image, same frames, same hashes.
cyc_gtest(runner_determinism_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/determinism_test.cpp
  LIBS nesrun_session cycrt LABELS roms windows)

# Every ROM-table entry with every tier on its plain path against every
# fast tier, frame by frame; one test per entry, so ctest spreads them.
cyc_gtest(runner_tiers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tiers_test.cpp
  LIBS nesrun_core nesrun_session cycrt LABELS roms)

# The command line end to end: exit codes, messages and written files.
# nesrun_case(name exit-code output-regex files args...): files is a
# '|'-joined list of path:size (exact) or path:>size (at least), or "-".
function(nesrun_case name code match files)
  string(REPLACE ";" "|" args "${ARGN}")
  set(defs -DNESRUN=$<TARGET_FILE:nesrun> "-DARGS=${args}" -DEXIT=${code} "-DMATCH=${match}")
  if(NOT files STREQUAL "-")
    list(APPEND defs "-DFILES=${files}")
  endif()
  add_test(NAME nesrun/${name} COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scripts/run_nesrun.cmake)
  set_tests_properties(nesrun/${name} PROPERTIES TIMEOUT 300)
endfunction()

if(NOT WIN32)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/nesrun_out)
  file(MAKE_DIRECTORY ${out})
  set(roms ${CYC_TESTROMS_RUN}/nes-test-roms)
  nesrun_case(missing_image 2 "cannot read" - ${out}/no_such_file.nes)
  nesrun_case(refused_image 2 "image refused" - ${CMAKE_CURRENT_LIST_DIR}/roms.txt)
  nesrun_case(usage_error 2 "unknown option --bogus" - --bogus x.nes)
  nesrun_case(timeout_is_no_verdict 3 "verdict: none" - --frames 3 ${roms}/ppu_vbl_nmi/rom_singles/01-vbl_basics.nes)
  nesrun_case(reset_request 3 "verdict: reset.*no soft-reset path" - ${roms}/cpu_reset/registers.nes)
  nesrun_case(expectation_met 0 "as expected: reset" - --expect reset ${roms}/cpu_reset/registers.nes)
  nesrun_case(expectation_missed 3 "expected: fail" - --expect fail ${roms}/cpu_reset/registers.nes)
  # 256x240 RGB in stored blocks is always 184,638 bytes.
  nesrun_case(outputs_written 0 "frame 99 [0-9a-f]+"
    "${out}/last.png:184638|${out}/ram.bin:2048|${out}/wram.bin:8192|${out}/a.wav:>30000"
    --png ${out}/last.png --ram ${out}/ram.bin --wram ${out}/wram.bin --wav ${out}/a.wav
    --rate 12000 --frames 100 --verdict none --hash ${roms}/apu_test/rom_singles/1-len_ctr.nes)
endif()

# The runner's machine side.
cyc_gtest(runner_session_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/runner_session_test.cpp
  LIBS nesrun_session cycrt LABELS windows)
