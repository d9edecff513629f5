# The glue on the synthetic game image (the build assembles it).
cyc_gtest(glue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/glue_test.cpp LIBS cycapp cycrt LABELS sanitize windows)
if(TARGET glue_test)
  cyc_uses_game_image(glue_test)
endif()
