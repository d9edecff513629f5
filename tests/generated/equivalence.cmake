# Whole-machine equivalence of compiled code and the interpreter on public
# test images. Each image is translated at build time with the profile of
# one interpreter run and gets a test program of its own (one descriptor per
# program). The set covers every instruction form and addressing corner,
# interrupt and DMA timing, and every built board; scripts/native_roms.sh runs
# the whole ROM table the same way.
# Columns: name | image under the test ROM folder | frames | verdict source |
# passes (1/0) | least share of CPU cycles in compiled code, per cent (0 for
# the 512 KB image, whose code lies in banks above the 256 KB the lookup
# table covers: it runs on the interpreter and must still match).
set(CYC_EQUIVALENCE_SET
  "all_instrs|nes-test-roms/instr_test-v5/all_instrs.nes|3600|6000|1|50"
  "instr_misc|nes-test-roms/instr_misc/instr_misc.nes|300|6000|1|50"
  "instr_timing|nes-test-roms/instr_timing/rom_singles/1-instr_timing.nes|1080|6000|1|50"
  "branch_timing|nes-test-roms/instr_timing/rom_singles/2-branch_timing.nes|180|6000|1|50"
  "nmi_and_brk|nes-test-roms/cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes|180|6000|1|50"
  "nmi_and_irq|nes-test-roms/cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes|180|6000|1|50"
  "irq_and_dma|nes-test-roms/cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes|120|6000|1|50"
  "branch_delays_irq|nes-test-roms/cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes|420|6000|1|50"
  "sprdma_and_dmc_dma|nes-test-roms/sprdma_and_dmc_dma/sprdma_and_dmc_dma.nes|1440|6000|1|50"
  "dma_2007_write|nes-test-roms/dmc_dma_during_read4/dma_2007_write.nes|60|screen|1|50"
  "dummy_writes_oam|nes-test-roms/cpu_dummy_writes/cpu_dummy_writes_oam.nes|900|6000|1|50"
  "board0|holy-mapperel/M0_P32K_C8K_V.nes|1200|mapperel|1|50"
  "board1|holy-mapperel/M1_P128K_C32K_W8K.nes|1200|mapperel|1|50"
  "board1_512k|holy-mapperel/M1_P512K_S32K.nes|1200|mapperel|1|0"
  "board2|holy-mapperel/M2_P128K_V.nes|1200|mapperel|1|50"
  "board3|holy-mapperel/M3_P32K_C32K_H.nes|1200|mapperel|1|50"
  "board4|holy-mapperel/M4_P256K_C256K.nes|1200|mapperel|1|50"
  "board7|holy-mapperel/M7_P128K.nes|1200|mapperel|1|50"
  "board11|holy-mapperel/M11_P64K_C64K_V.nes|1200|mapperel|1|50"
  "board34|holy-mapperel/M34_P128K_H.nes|1200|mapperel|1|50"
  "board66|holy-mapperel/M66_P64K_C16K_V.nes|1200|mapperel|1|50"
  "board78|holy-mapperel/M78.3_P128K_C64K.nes|1200|mapperel|1|50"
  "board118|holy-mapperel/M118_P128K_C64K.nes|1200|mapperel|1|50"
  "board180|holy-mapperel/M180_P128K_H.nes|1200|mapperel|1|50")

# The tests and their runs, compiled once for the test programs of all
# images; each program compiles only its image's definitions, without the
# test headers.
if(NOT CMAKE_CROSSCOMPILING)
  cyc_test_objects(equivalence_run ${CMAKE_CURRENT_LIST_DIR}/equivalence_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/equivalence_test.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/equivalence_image.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()

# cyc_native_equivalence(NAME IMAGE FRAMES MODE PASSES MIN_SHARE [BANKS n])
function(cyc_native_equivalence name rom frames mode passes share)
  cyc_profiled_runtime(eqrt_${name} ROM "${rom}" FRAMES ${frames} ${ARGN})
  cyc_gtest(native_eq_${name}
    SOURCES ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/equivalence_image.cpp
    LIBS equivalence_run nesrun_session nesrun_core eqrt_${name}
    LABELS native COST 15)
  target_compile_definitions(native_eq_${name} PRIVATE EQ_SUITE=Equivalence_${name} EQ_ROM="${rom}" EQ_FRAMES=${frames}
    EQ_MODE="${mode}" EQ_EXPECT_PASS=${passes} EQ_MIN_SHARE=${share})
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
  foreach(row IN LISTS CYC_EQUIVALENCE_SET)
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 name)
    list(GET cols 1 rom)
    list(GET cols 2 frames)
    list(GET cols 3 mode)
    list(GET cols 4 passes)
    list(GET cols 5 share)
    cyc_native_equivalence(${name} "${CYC_TESTROMS_RUN}/${rom}" ${frames} ${mode} ${passes} ${share})
  endforeach()
endif()
