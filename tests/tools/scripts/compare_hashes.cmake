# cmake -DNATIVE=nesrun -DWINEXE=nesrun.exe -DROM=x.nes -DFRAMES=n [-DEXTRA=...] -P compare_hashes.cmake
separate_arguments(extra UNIX_COMMAND "${EXTRA}")
set(args --hash --frames ${FRAMES} --verdict none ${extra})
execute_process(COMMAND ${NATIVE} ${args} ${ROM}
  OUTPUT_VARIABLE native_out RESULT_VARIABLE native_rc)
execute_process(COMMAND wine ${WINEXE} ${args} ${ROM}
  OUTPUT_VARIABLE win_out RESULT_VARIABLE win_rc)
# Only the hash lines count; the Windows console ends lines with CR LF.
string(REPLACE "\r" "" win_out "${win_out}")
string(REGEX MATCHALL "frame [0-9]+ [0-9a-fA-F]+" native_hashes "${native_out}")
string(REGEX MATCHALL "frame [0-9]+ [0-9a-fA-F]+" win_hashes "${win_out}")
list(LENGTH native_hashes n)
if(n EQUAL 0)
  message(FATAL_ERROR "native runner printed no hashes (exit ${native_rc}):\n${native_out}")
endif()
if(NOT native_hashes STREQUAL win_hashes)
  message(FATAL_ERROR "hashes differ (native exit ${native_rc}, windows exit ${win_rc})\nnative:\n${native_out}\nwindows:\n${win_out}")
endif()
message(STATUS "${n} frame hashes identical")
