# The off-screen objects on the synthetic game image.
cyc_gtest(enemies_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/enemies_test.cpp LIBS cycrt LABELS sanitize windows)
if(TARGET enemies_test)
  cyc_uses_game_image(enemies_test)
endif()
