# Assembling 6502 programs with cc65 (ca65 and ld65) at build time.
find_program(CYC_CA65 ca65 REQUIRED)
find_program(CYC_LD65 ld65 REQUIRED)

# cyc_cc65_object(<out-var> <source.s> [DEPENDS <included files>...])
# Assembles one source (its folder on the include path) into an object in
# the current binary folder and sets <out-var> to the object's path.
function(cyc_cc65_object out source)
  cmake_parse_arguments(A "" "" "DEPENDS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(dir ${source} DIRECTORY)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/cc65/${name}.o)
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/cc65
    COMMAND ${CYC_CA65} -I ${dir} -o ${obj} ${source}
    DEPENDS ${source} ${A_DEPENDS}
    VERBATIM)
  set(${out} ${obj} PARENT_SCOPE)
endfunction()

# cyc_cc65_link(<output> <config> <objects>...): links objects into a file.
function(cyc_cc65_link output config)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CYC_LD65} -C ${config} -o ${output} ${ARGN}
    DEPENDS ${config} ${ARGN}
    VERBATIM)
endfunction()
