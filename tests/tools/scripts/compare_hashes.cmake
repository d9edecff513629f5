# cmake -DNATIVE=nesrun -DWINEXE=nesrun.exe -DEMULATOR=wine -DROM=x.nes -DFRAMES=n [-DEXTRA=...]
#   [-DMIN_SHARE=percent] -P compare_hashes.cmake
# MIN_SHARE: the Windows runner has compiled code and must run at least that
# share of the CPU cycles in it.
separate_arguments(extra UNIX_COMMAND "${EXTRA}")
set(args --hash --frames ${FRAMES} --verdict none ${extra})
execute_process(COMMAND ${NATIVE} ${args} ${ROM}
  OUTPUT_VARIABLE native_out RESULT_VARIABLE native_rc)
execute_process(COMMAND ${EMULATOR} ${WINEXE} ${args} ${ROM}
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
if(DEFINED MIN_SHARE)
  if(NOT win_out MATCHES "compiled code: ([0-9]+)\\.[0-9]%")
    message(FATAL_ERROR "the Windows runner ran no compiled code:\n${win_out}")
  endif()
  if(CMAKE_MATCH_1 LESS MIN_SHARE)
    message(FATAL_ERROR "compiled code ran only ${CMAKE_MATCH_1}% of the CPU cycles:\n${win_out}")
  endif()
  message(STATUS "compiled code ran ${CMAKE_MATCH_1}% of the CPU cycles")
endif()
message(STATUS "${n} frame hashes identical")
