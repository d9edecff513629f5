# One frame of play on the synthetic game image.
cyc_gtest(loop_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/loop_frame_test.cpp LIBS cycapp cycrt LABELS sanitize windows)
if(TARGET loop_frame_test)
  target_compile_definitions(loop_frame_test PRIVATE CYC_GAME_IMAGE="${CYC_TEST_PATH_PREFIX}${CYC_GAME_IMAGE}")
endif()
