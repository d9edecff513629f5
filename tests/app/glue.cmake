# The glue on the synthetic game image (the build assembles it).
cyc_gtest(glue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glue_test.cpp LIBS cycapp cycrt LABELS sanitize windows)
if(TARGET glue_test)
  target_compile_definitions(glue_test PRIVATE CYC_GAME_IMAGE="${CYC_TEST_PATH_PREFIX}${CYC_GAME_IMAGE}")
endif()
