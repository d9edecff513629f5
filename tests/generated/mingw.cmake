# Generated sources compile without a warning for the Windows target too:
# every opcode's forms (the snippets) and a whole translated image's
# sources, with the mingw-w64 compiler and the project's warning flags.
find_program(CYC_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(CYC_MINGW_CXX AND NOT CMAKE_CROSSCOMPILING)
  set(dir ${CMAKE_BINARY_DIR}/translated/eqrt_mmc3_modes)
  set(sources ${CYC_SNIPPETS} ${dir}/native.cpp ${dir}/bank_04.cpp ${dir}/bank_06.cpp)
  set(flags -std=c++20 -O2 -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math -I${CMAKE_SOURCE_DIR})
  add_test(NAME generated/mingw_warning_free
    COMMAND ${CMAKE_COMMAND} -DCXX=${CYC_MINGW_CXX} "-DFLAGS=${flags}" "-DSOURCES=${sources}"
      -DOUT=${CMAKE_CURRENT_BINARY_DIR}/mingw_objects -P ${CMAKE_CURRENT_LIST_DIR}/scripts/compile_each.cmake)
  set_tests_properties(generated/mingw_warning_free PROPERTIES LABELS native TIMEOUT 900)
endif()
