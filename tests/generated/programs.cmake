# Generated programs (tools/progen) translated at build time, each with and
# without the profile of an interpreter run, against the interpreter and
# the plain paths. Columns: seed | board | region (0 NTSC, 1 PAL) | phase |
# 4 KB banks of PRG ROM | frames | mod changes inside the frames (1: on,
# on boards where the picture unit may run behind). scripts/difftest.sh
# --compiled runs fresh seeds the same way.
set(CYC_GENERATED_PROGRAMS
  "1|4|0|1|32|240|1"
  "2|4|1|3|32|240|0"
  "3|0|0|2|8|240|1"
  "4|64|0|0|32|240|0"
  "5|5|1|4|32|240|0"
  "6|69|0|3|32|240|0"
  "7|1|0|2|32|240|1"
  "8|67|0|1|32|240|0")

if(NOT CMAKE_CROSSCOMPILING)
  # The test and its runs, compiled once for the tests of all programs;
  # each program compiles only its definitions, without the test headers.
  cyc_test_objects(programs_run ${CMAKE_CURRENT_LIST_DIR}/programs_run.cpp ${CMAKE_CURRENT_LIST_DIR}/programs_test.cpp)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/programs_image.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  foreach(row IN LISTS CYC_GENERATED_PROGRAMS)
    string(REPLACE "|" ";" cols "${row}")
    list(GET cols 0 seed)
    list(GET cols 1 board)
    list(GET cols 2 region)
    list(GET cols 3 phase)
    list(GET cols 4 banks)
    list(GET cols 5 frames)
    list(GET cols 6 mods)
    set(rom ${CMAKE_CURRENT_BINARY_DIR}/programs/seed${seed}.nes)
    set(gen_args ${seed} ${rom} --board ${board} --phase ${phase})
    set(run_args --phase ${phase})
    if(region EQUAL 1)
      list(APPEND gen_args --region pal)
      list(APPEND run_args --pal)
    else()
      list(APPEND gen_args --region ntsc)
    endif()
    add_custom_command(OUTPUT ${rom}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/programs
      COMMAND nesgen ${gen_args} > ${rom}.txt
      DEPENDS nesgen
      COMMENT "Generating program ${seed}"
      VERBATIM)
    foreach(kind plain profiled)
      set(name gprt_${seed}_${kind})
      if(kind STREQUAL "profiled")
        cyc_profiled_runtime(${name} ROM ${rom} FRAMES ${frames} BANKS ${banks} RUNNER_ARGS ${run_args})
      else()
        cyc_translated_runtime(${name} ROM ${rom} BANKS ${banks})
      endif()
      cyc_gtest(program_${seed}_${kind}
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/programs_image.cpp
        LIBS programs_run nesdiff_session progen nesrun_session ${name}
        LABELS native COST 8)
      target_compile_definitions(program_${seed}_${kind} PRIVATE GP_SUITE=Program_${seed}_${kind} GP_SEED=${seed}
        GP_BOARD=${board} GP_REGION=${region} GP_PHASE=${phase} GP_FRAMES=${frames} GP_MODS=${mods} GP_IMAGE="${rom}")
    endforeach()
  endforeach()
endif()
