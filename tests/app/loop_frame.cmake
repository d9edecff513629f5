# One frame of play on the synthetic game image.
cyc_gtest(loop_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/loop_frame_test.cpp LIBS cycapp cycrt LABELS sanitize windows)
if(TARGET loop_frame_test)
  cyc_uses_game_image(loop_frame_test)
endif()
