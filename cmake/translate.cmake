# Compiled program code for one iNES image.
#
# cyc_translated_runtime(NAME ROM image [PROFILE file] [SITES file] [CAPTURE_LOG file] [BANKS n])
#   Translates the image with nestrans at build time (with the profile, the
#   hook-site declarations and the RAM-code capture log when given) and
#   makes the static library NAME: the runtime's objects with the image's
#   compiled code and descriptor in place of the committed descriptor
#   without translated banks. A program links NAME instead of cycrt. With
#   CYC_TRANSLATE_AS_ONE_SOURCE set (the tests), NAME is instead one object
#   of all the image's translated sources, which brings the runtime
#   without descriptor (cycrt_base) along. BANKS: the number of 4 KB
#   banks to write sources for, read from the image's header when not given
#   (an image made by the build itself does not exist yet at configure
#   time).
#
# cyc_profiled_runtime(NAME ROM image FRAMES n [RAM_VIEWS] [SITES file] [BANKS n] [RUNNER_ARGS ...])
#   The same, with the profile recorded at build time by one interpreter run
#   of nesrun over n frames (RUNNER_ARGS are passed to that run); with
#   RAM_VIEWS that run also writes a capture log, from which the RAM code it
#   ran is compiled as RAM views.

# The translator and the profiling runner run on the build machine: in a
# cross build (Windows) they come from a native build, named by
# CYC_NATIVE_NESTRANS and CYC_NATIVE_NESRUN.
if(CMAKE_CROSSCOMPILING)
  set(CYC_NATIVE_NESTRANS "" CACHE FILEPATH "nestrans of a native build, for translating in a cross build")
  set(CYC_NATIVE_NESRUN "" CACHE FILEPATH "nesrun of a native build, for profiles and hash checks in a cross build")
  set(CYC_HOST_NESTRANS "${CYC_NATIVE_NESTRANS}")
  set(CYC_HOST_NESRUN "${CYC_NATIVE_NESRUN}")
else()
  set(CYC_HOST_NESTRANS nestrans)
  set(CYC_HOST_NESRUN nesrun)
endif()

# The number of 4 KB banks the image's header announces, at most the 64 the
# lookup table covers: one source is written for each.
function(cyc_image_banks rom out)
  file(READ "${rom}" header LIMIT 16 HEX)
  string(SUBSTRING "${header}" 8 2 lo)
  string(SUBSTRING "${header}" 14 2 flags7)
  string(SUBSTRING "${header}" 18 2 flags9)
  math(EXPR units "0x${lo}")
  math(EXPR nes2 "0x${flags7} & 0x0C")
  if(nes2 EQUAL 8)
    math(EXPR msb "0x${flags9} & 0x0F")
    if(msb EQUAL 15)
      set(units 16)  # exponent form: sizes this small do not use it
    else()
      math(EXPR units "${units} + ${msb} * 256")
    endif()
  endif()
  math(EXPR banks "${units} * 4")
  if(banks GREATER 64 OR banks LESS 1)
    set(banks 64)
  endif()
  set(${out} ${banks} PARENT_SCOPE)
endfunction()

function(cyc_translated_runtime name)
  cmake_parse_arguments(T "" "ROM;PROFILE;SITES;CAPTURE_LOG;BANKS" "" ${ARGN})
  if(NOT CYC_HOST_NESTRANS)
    message(FATAL_ERROR "Translating ${T_ROM} in a cross build needs CYC_NATIVE_NESTRANS: "
      "the path of nestrans built natively (build/native/tools/translator/nestrans)")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/translated/${name})
  file(MAKE_DIRECTORY ${dir})
  if(T_BANKS)
    set(banks ${T_BANKS})
  else()
    cyc_image_banks("${T_ROM}" banks)
  endif()
  set(sources ${dir}/native.cpp ${dir}/ram_views.cpp)
  math(EXPR last "${banks} - 1")
  foreach(b RANGE 0 ${last})
    math(EXPR hex "${b} + 256" OUTPUT_FORMAT HEXADECIMAL)  # 0x1NN
    string(SUBSTRING "${hex}" 3 2 hex)
    string(TOUPPER "${hex}" hex)
    list(APPEND sources ${dir}/bank_${hex}.cpp)
  endforeach()
  set(args "${T_ROM}" ${dir} --bank-files ${banks})
  set(deps ${CYC_HOST_NESTRANS} "${T_ROM}")
  if(T_PROFILE)
    list(APPEND args --profile "${T_PROFILE}")
    list(APPEND deps "${T_PROFILE}")
  endif()
  if(T_SITES)
    list(APPEND args --sites "${T_SITES}")
    list(APPEND deps "${T_SITES}")
  endif()
  if(T_CAPTURE_LOG)
    list(APPEND args --capture-log "${T_CAPTURE_LOG}")
    list(APPEND deps "${T_CAPTURE_LOG}")
  endif()
  # The translator rewrites only sources whose text changed; the stamp lets
  # the build skip recompiling the others.
  add_custom_command(OUTPUT ${dir}/translated.stamp
    BYPRODUCTS ${sources}
    COMMAND ${CYC_HOST_NESTRANS} ${args} > ${dir}/report.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/translated.stamp
    DEPENDS ${deps}
    COMMENT "Translating ${T_ROM}"
    VERBATIM)
  add_custom_target(${name}_sources DEPENDS ${dir}/translated.stamp)
  set_source_files_properties(${sources} PROPERTIES GENERATED TRUE)
  # Generated code must build without a single warning.
  if(CYC_TRANSLATE_AS_ONE_SOURCE)
    # The image's compiled code as one object beside the shared runtime
    # archive: its translated sources compile together (one pass over the
    # headers and one copy of the per-cycle routines instead of one per
    # bank), and no archive repeats the runtime's objects.
    set(one ${CMAKE_BINARY_DIR}/translated/${name}.cpp)
    cyc_one_source(${one} ${sources})
    # -O1 in optimised builds: the tests compare what the code does, which
    # does not depend on the optimisation, and -O1 compiles it in two thirds
    # of the time -O2 takes. The player's program (the branch below) keeps
    # the build's own optimisation.
    set(options -Werror -fno-lto)
    if(CMAKE_BUILD_TYPE MATCHES "Rel")
      list(APPEND options -O1)
    endif()
    set_source_files_properties(${one} PROPERTIES COMPILE_OPTIONS "${options}")
    add_library(${name} OBJECT ${one})
    target_link_libraries(${name} PUBLIC cycrt_base)
  else()
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "-Werror;-fno-lto")
    add_library(${name} STATIC ${CYC_RUNTIME_OBJECTS} ${sources})
  endif()
  add_dependencies(${name} ${name}_sources)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CYC_GAME_IDENTITY_DIR})
endfunction()

# cyc_one_source(FILE SOURCES...): writes FILE, a source that includes the
# translated SOURCES one after the other. A bank's window functions are
# file-local and named by slot and window alone, so one name recurs in the
# sources of different banks: within FILE each is renamed after its bank
# (chunk_s7_F400 of bank_3F.cpp becomes chunk_s7_F400_bank_3F). The
# descriptor source and the RAM views name no window function.
function(cyc_one_source file)
  set(text "// The compiled code of one translated image as one source. Generated by the build.\n")
  string(APPEND text "#include \"generated/native_cycle.h\"\n")
  string(APPEND text "#define CYC_ONE_CAT2(a, b) a##b\n#define CYC_ONE_CAT(a, b) CYC_ONE_CAT2(a, b)\n")
  foreach(slot RANGE 0 7)
    foreach(window RANGE 0 3)
      math(EXPR addr "0x8000 + ${slot} * 0x1000 + ${window} * 0x400" OUTPUT_FORMAT HEXADECIMAL)
      string(SUBSTRING "${addr}" 2 4 addr)
      string(TOUPPER "${addr}" addr)
      string(APPEND text "#define chunk_s${slot}_${addr} CYC_ONE_CAT(chunk_s${slot}_${addr}, CYC_ONE_BANK)\n")
    endforeach()
  endforeach()
  foreach(source ${ARGN})
    get_filename_component(base ${source} NAME_WE)
    string(APPEND text "#undef CYC_ONE_BANK\n#define CYC_ONE_BANK _${base}\n#include \"${source}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

function(cyc_profiled_runtime name)
  cmake_parse_arguments(T "RAM_VIEWS" "ROM;FRAMES;SITES;BANKS" "RUNNER_ARGS" ${ARGN})
  if(NOT CYC_HOST_NESRUN)
    message(FATAL_ERROR "Profiling ${T_ROM} in a cross build needs CYC_NATIVE_NESRUN: "
      "the path of nesrun built natively (build/native/tools/runner/nesrun)")
  endif()
  set(profile ${CMAKE_BINARY_DIR}/translated/${name}.profile)
  set(outputs ${profile})
  set(capture "")
  set(capture_args "")
  # The runner merges into an existing log: each profile run starts afresh.
  set(fresh_log "")
  if(T_RAM_VIEWS)
    set(capture ${CMAKE_BINARY_DIR}/translated/${name}.ramlog)
    set(capture_args --capture-log ${capture})
    set(fresh_log COMMAND ${CMAKE_COMMAND} -E rm -f ${capture})
    list(APPEND outputs ${capture})
  endif()
  add_custom_command(OUTPUT ${outputs}
    ${fresh_log}
    COMMAND ${CYC_HOST_NESRUN} --quiet --verdict none --frames ${T_FRAMES} --profile ${profile} ${capture_args}
      ${T_RUNNER_ARGS} "${T_ROM}" > ${profile}.log
    DEPENDS ${CYC_HOST_NESRUN} "${T_ROM}"
    COMMENT "Profiling ${T_ROM}"
    VERBATIM)
  cyc_translated_runtime(${name} ROM "${T_ROM}" PROFILE ${profile} SITES "${T_SITES}" CAPTURE_LOG "${capture}"
    BANKS "${T_BANKS}")
endfunction()
