# The 16:9 view: table load, camera and terrain, the presenter on scenes the
# tests set up, and the synthetic game image (the build assembles it from
# tests/game/rom) running with the capture installed.
foreach(t wide_test wide_present_test wide_run_test game_image_test)
  cyc_gtest_part(game_test ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
endforeach()

# PNGs of chosen frames, for looking at them (not a test); its command line
# is tested: the exit code, the message and the files it leaves
# (run_nesrun.cmake, as for the runner's command line), every refusal before
# any frame runs.
if(NOT WIN32)
  add_executable(wide_shots ${CMAKE_CURRENT_LIST_DIR}/wide_shots.cpp)
  target_include_directories(wide_shots PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(wide_shots PRIVATE nesrun_core cycrt)
  target_compile_definitions(wide_shots PRIVATE CYC_GAME_IMAGE="${CYC_GAME_IMAGE}")
  add_dependencies(wide_shots cyc_game_image)

  set(shots ${CMAKE_CURRENT_BINARY_DIR}/wide_shots_out)
  # wide_shots_case(name exit-code output-regex files args...): files as
  # nesrun_case takes them; the output folder holds nothing else afterwards.
  function(wide_shots_case name code match files)
    string(REPLACE ";" "|" args "${ARGN}")
    set(defs -DNESRUN=$<TARGET_FILE:wide_shots> "-DARGS=${args}" -DEXIT=${code} "-DMATCH=${match}"
      -DDIR=${shots}/${name})
    if(NOT files STREQUAL "-")
      list(APPEND defs "-DFILES=${files}")
    endif()
    add_test(NAME wide_shots/${name}
      COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_SOURCE_DIR}/tests/tools/scripts/run_nesrun.cmake)
    set_tests_properties(wide_shots/${name} PROPERTIES TIMEOUT 120)
  endfunction()
  set(usage "usage: wide_shots OUT_DIR")
  wide_shots_case(frame_not_a_number 2 "not a frame number: abc.*${usage}" - ${shots}/frame_not_a_number abc)
  wide_shots_case(frame_with_text 2 "not a frame number: 12abc.*${usage}" - ${shots}/frame_with_text 3 12abc)
  wide_shots_case(frame_zero 2 "not a frame number: 0.*${usage}" - ${shots}/frame_zero 0)
  wide_shots_case(frame_negative 2 "not a frame number: -3.*${usage}" - ${shots}/frame_negative -3)
  wide_shots_case(frame_too_large 2 "not a frame number: 99999999999.*${usage}" - ${shots}/frame_too_large 99999999999)
  wide_shots_case(no_frame 2 "no frame given.*${usage}" - ${shots}/no_frame --objects)
  wide_shots_case(right_without_frame 2 "--right needs a frame number: \\(missing\\).*${usage}" -
    ${shots}/right_without_frame --right)
  wide_shots_case(right_not_a_number 2 "--right needs a frame number: abc.*${usage}" -
    ${shots}/right_not_a_number --right abc 3)
  wide_shots_case(out_dir_missing 1 "cannot write .*/no_dir/native2.png: No such file or directory" -
    ${shots}/out_dir_missing/no_dir 2)
  # A 256x240 picture in stored blocks is 184,638 bytes.
  wide_shots_case(pictures_written 0 "frame 2: camera"
    "${shots}/pictures_written/native2.png:184638|${shots}/pictures_written/wide2.png:>184638"
    ${shots}/pictures_written --objects --right 1 2)
endif()
