# Runs nesrun with per-frame picture hashes and compares them with a golden
# file that lists the frames where the hash changes ("frame N hash"), each
# reviewed once by looking at the pictures. Called as:
#   cmake -DNESRUN=... -DROM=x.nes -DFRAMES=n -DGOLDEN=file [-DOPTS="nesrun options"] [-DUPDATE=1]
#     -P golden_hashes.cmake
separate_arguments(opts UNIX_COMMAND "${OPTS}")
execute_process(COMMAND "${NESRUN}" --hash --frames ${FRAMES} --verdict none ${opts} "${ROM}"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
string(REGEX MATCHALL "frame [0-9]+ [0-9a-fA-F]+" lines "${out}")
list(LENGTH lines n)
if(NOT n EQUAL FRAMES)
  message(FATAL_ERROR "nesrun printed ${n} frame hashes of ${FRAMES} (exit ${rc}):\n${out}")
endif()
set(changes "")
set(last "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^frame [0-9]+ " "" hash "${line}")
  if(NOT hash STREQUAL last)
    string(APPEND changes "${line}\n")
    set(last "${hash}")
  endif()
endforeach()
if(UPDATE)
  file(WRITE "${GOLDEN}" "${changes}")
  message(STATUS "wrote ${GOLDEN}")
  return()
endif()
file(READ "${GOLDEN}" golden)
if(NOT changes STREQUAL golden)
  message(FATAL_ERROR "frame hashes differ from ${GOLDEN}:\n${changes}")
endif()
message(STATUS "${n} frames as the golden hashes")
