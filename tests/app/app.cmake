# The desktop program's platform-free parts: preferences, picture placement
# and pass, loop input and pacing, and the wave output against a recording
# device. They run natively and, built the same way, under Wine.
cyc_gtest(app_units_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp ${CMAKE_CURRENT_LIST_DIR}/present_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/loop_input_test.cpp ${CMAKE_CURRENT_LIST_DIR}/pacing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wave_out_test.cpp ${CMAKE_CURRENT_LIST_DIR}/theme_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/settings_page_test.cpp
  LIBS app_wave_fake cycapp
  LABELS sanitize windows UNITY)

# Controller input against SDL's virtual joysticks (Linux, where SDL2 is linked).
cyc_gtest(app_input_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_test.cpp
  LIBS cycapp)
