# The off-screen objects on the synthetic game image.
cyc_gtest(enemies_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/enemies_test.cpp LIBS cycrt LABELS sanitize windows)
if(TARGET enemies_test)
  target_compile_definitions(enemies_test PRIVATE CYC_GAME_IMAGE="${CYC_TEST_PATH_PREFIX}${CYC_GAME_IMAGE}")
endif()
