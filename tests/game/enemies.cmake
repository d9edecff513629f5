# The off-screen objects on the synthetic game image.
cyc_gtest_part(game_test ${CMAKE_CURRENT_LIST_DIR}/enemies_test.cpp)
