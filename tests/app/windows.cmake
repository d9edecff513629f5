# The Windows parts under Wine. Windows need a display: these tests run on a
# virtual display of their own (with_display.sh) in a Wine prefix kept for
# them, one at a time.
if(WIN32)
  set(CYC_DESKTOP_ENV "DESKTOP_WINEPREFIX=${CMAKE_BINARY_DIR}/../wineprefix-desktop;WINEDEBUG=-all")
  set(CYC_WITH_DISPLAY bash ${CMAKE_CURRENT_LIST_DIR}/with_display.sh)

  # In process: window procedures message by message, config.ini in a
  # temporary folder.
  add_executable(app_window_test ${CMAKE_CURRENT_LIST_DIR}/choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_file_test.cpp)
  target_link_libraries(app_window_test PRIVATE cycapp ${CYC_GTEST})
  target_include_directories(app_window_test PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME app_window_test COMMAND ${CYC_WITH_DISPLAY} wine $<TARGET_FILE:app_window_test>)

  # End to end: real key presses and clicks on a program hosting the choice control.
  add_executable(choice_host WIN32 ${CMAKE_CURRENT_LIST_DIR}/choice_host.cpp)
  target_link_libraries(choice_host PRIVATE cycapp)
  target_link_options(choice_host PRIVATE -municode)
  add_test(NAME choice_e2e COMMAND ${CYC_WITH_DISPLAY} bash ${CMAKE_CURRENT_LIST_DIR}/choice_e2e.sh
    $<TARGET_FILE:choice_host> ${CMAKE_CURRENT_BINARY_DIR}/choice-shots)

  # The program itself, started from a folder of its own.
  add_test(NAME program_e2e COMMAND ${CYC_WITH_DISPLAY} bash ${CMAKE_CURRENT_LIST_DIR}/program_e2e.sh
    $<TARGET_FILE:oxlo> ${CMAKE_CURRENT_BINARY_DIR}/program-shots)

  set_tests_properties(app_window_test choice_e2e program_e2e PROPERTIES LABELS "windows;desktop"
    ENVIRONMENT "${CYC_DESKTOP_ENV}" RESOURCE_LOCK desktop_display TIMEOUT 600)

  # Sound: the real wave calls recorded through an ALSA file sink, and a
  # machine without a device.
  add_executable(wave_sink ${CMAKE_CURRENT_LIST_DIR}/wave_sink.cpp)
  target_link_libraries(wave_sink PRIVATE cycapp)
  add_test(NAME wave_sink COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wave_sink.sh $<TARGET_FILE:wave_sink> 44100)
  set_tests_properties(wave_sink PROPERTIES LABELS "windows;desktop" TIMEOUT 300)

  add_test(NAME system_dlls COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/system_dlls.sh $<TARGET_FILE:oxlo>)
  set_tests_properties(system_dlls PROPERTIES LABELS "windows;desktop")
endif()
