# Compiles each source in SOURCES (';'-separated) with CXX and the flags in
# FLAGS, objects to OUT; fails on the first source that does not compile.
file(MAKE_DIRECTORY ${OUT})
foreach(src IN LISTS SOURCES)
  get_filename_component(name ${src} NAME_WE)
  execute_process(COMMAND ${CXX} ${FLAGS} -c ${src} -o ${OUT}/${name}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${src} does not compile cleanly:\n${out}${err}")
  endif()
  message(STATUS "compiled cleanly: ${src}")
endforeach()
