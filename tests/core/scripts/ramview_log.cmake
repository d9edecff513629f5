# cmake -DTOOL=ramview_log_tool -DOUT=file -DGOLDEN=file [-DRUN=wine] -P ramview_log.cmake
# Two processes write the capture log in turn (the second merges the
# first's file); the result must equal the expected file byte for byte.
file(REMOVE ${OUT})
foreach(round 1 2)
  execute_process(COMMAND ${RUN} ${TOOL} ${OUT} ${round} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "round ${round} failed (${rc}): ${out}${err}")
  endif()
endforeach()
file(READ ${OUT} got HEX)
file(READ ${GOLDEN} want HEX)
if(NOT got STREQUAL want)
  file(READ ${OUT} text)
  message(FATAL_ERROR "the merged log differs from ${GOLDEN}:\n${text}")
endif()
