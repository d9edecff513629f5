# Generated sources compile without a warning for the Windows target too:
# every opcode's forms (the snippets) and a whole translated image's
# sources, with the mingw-w64 compiler and the project's warning flags.
# In the Windows build, an image translated by the build machine's nestrans
# (with a profile from its nesrun) is linked into a Windows runner, which
# must run compiled code under Wine and print the native interpreter's
# per-frame hashes.
find_program(CYC_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(CYC_MINGW_CXX AND NOT CMAKE_CROSSCOMPILING)
  set(dir ${CMAKE_BINARY_DIR}/translated/eqrt_mmc3_modes)
  set(sources ${CYC_SNIPPETS} ${dir}/native.cpp ${dir}/ram_views.cpp ${dir}/bank_04.cpp ${dir}/bank_06.cpp
    ${CMAKE_BINARY_DIR}/translated/eqrt_ram_code/ram_views.cpp)
  set(flags -std=c++20 -O2 -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math -I${CMAKE_SOURCE_DIR})
  add_test(NAME generated/mingw_warning_free
    COMMAND ${CMAKE_COMMAND} -DCXX=${CYC_MINGW_CXX} "-DFLAGS=${flags}" "-DSOURCES=${sources}"
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/mingw_objects -P ${CMAKE_CURRENT_LIST_DIR}/scripts/compile_each.cmake)
  set_tests_properties(generated/mingw_warning_free PROPERTIES LABELS native TIMEOUT 900)
endif()

if(WIN32 AND CYC_NATIVE_NESTRANS AND CYC_NATIVE_NESRUN)
  set(rom ${CMAKE_SOURCE_DIR}/../shared/testroms/holy-mapperel/M4_P128K.nes)
  cyc_profiled_runtime(wint_board4 ROM ${rom} FRAMES 300)
  add_executable(nesrun_translated)
  target_link_libraries(nesrun_translated PRIVATE nesrun_main nesrun_core nesrun_session wint_board4)
  add_test(NAME generated/windows_compiled_hashes
    COMMAND ${CMAKE_COMMAND} -DNATIVE=${CYC_NATIVE_NESRUN} -DWINEXE=$<TARGET_FILE:nesrun_translated> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
      -DROM=${rom} -DFRAMES=300 -DMIN_SHARE=50
      -P ${CMAKE_SOURCE_DIR}/tests/tools/scripts/compare_hashes.cmake)
  set_tests_properties(generated/windows_compiled_hashes PROPERTIES LABELS "roms;windows" TIMEOUT 600)
endif()
