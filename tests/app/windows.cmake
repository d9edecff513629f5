# The Windows parts under Wine. Windows need a display: these tests run on a
# virtual display of their own (with_display.sh) in a Wine prefix kept for
# them, one at a time.
if(WIN32)
  add_executable(desktop_keeper WIN32 ${CMAKE_CURRENT_LIST_DIR}/desktop_keeper.cpp)
  target_link_options(desktop_keeper PRIVATE -municode)
  set(CYC_DESKTOP_ENV "DESKTOP_WINEPREFIX=${CMAKE_BINARY_DIR}/../wineprefix-desktop;WINEDEBUG=-all"
    "DESKTOP_KEEPER=$<TARGET_FILE:desktop_keeper>"
    "DESKTOP_UNMANAGED=app_window_test.exe app_main_window_test.exe")
  set(CYC_WITH_DISPLAY bash ${CMAKE_CURRENT_LIST_DIR}/with_display.sh)

  # Controller input loads SDL2.dll from the program's folder. A stand-in
  # DLL (twice: complete, and without one function) plays SDL, scripted by
  # a file; the tests copy it into temporary program folders.
  foreach(variant complete incomplete)
    add_library(fake_sdl_${variant} SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_sdl.cpp)
    target_include_directories(fake_sdl_${variant} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(fake_sdl_${variant} PROPERTIES PREFIX "" OUTPUT_NAME SDL2
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake-sdl-${variant}
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake-sdl-${variant})
  endforeach()
  target_compile_definitions(fake_sdl_incomplete PRIVATE FAKE_SDL_INCOMPLETE)
  # Temporary folders, and the tests' side of the stand-in (it copies the
  # DLLs), each compiled once for the programs that link them.
  cyc_app_test_objects(app_temp_folder ${CMAKE_CURRENT_LIST_DIR}/temp_folder.cpp)
  cyc_app_test_objects(app_fake_sdl_host ${CMAKE_CURRENT_LIST_DIR}/fake_sdl_host.cpp)
  target_compile_definitions(app_fake_sdl_host PRIVATE FAKE_SDL_DLL="Z:$<TARGET_FILE:fake_sdl_complete>"
    FAKE_SDL_INCOMPLETE_DLL="Z:$<TARGET_FILE:fake_sdl_incomplete>")
  add_dependencies(app_fake_sdl_host fake_sdl_complete fake_sdl_incomplete)
  function(cyc_with_fake_sdl target)
    target_link_libraries(${target} PRIVATE app_fake_sdl_host app_temp_folder)
  endfunction()

  # cyc_app_test(NAME SOURCES...): a GoogleTest program of the app's code.
  # The app's code calls the runtime (the glue; config.ini's writer replaces
  # the file through the runtime's durable step): the tests link it beside.
  function(cyc_app_test name)
    add_executable(${name} ${ARGN})
    cyc_test_code(${name})
    target_link_libraries(${name} PRIVATE cycapp cycrt ${CYC_GTEST})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  endfunction()

  # The loader needs no display: every way to SDL and every way to the
  # keyboard alone.
  cyc_app_test(app_sdl_loader_test ${CMAKE_CURRENT_LIST_DIR}/sdl_loader_test.cpp)
  cyc_with_fake_sdl(app_sdl_loader_test)
  add_test(NAME app_sdl_loader_test COMMAND app_sdl_loader_test)
  set_tests_properties(app_sdl_loader_test PROPERTIES LABELS "windows;desktop" TIMEOUT 300)

  # In process: window procedures message by message, config.ini in a
  # temporary folder, the menu screen painted into a bitmap, the settings
  # page over a logging owner.
  cyc_app_test(app_window_test ${CMAKE_CURRENT_LIST_DIR}/choice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/theme_render_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_page_win_test.cpp ${CMAKE_CURRENT_LIST_DIR}/paint_probe.cpp)
  cyc_test_unity(app_window_test)
  target_link_libraries(app_window_test PRIVATE app_wave_fake)
  cyc_with_fake_sdl(app_window_test)
  add_test(NAME app_window_test COMMAND ${CYC_WITH_DISPLAY} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:app_window_test>)

  # config.ini saves killed at random points by a test that starts a writer
  # for each kill; no window. Both check the same pair of settings.
  cyc_app_test_objects(app_settings_pair ${CMAKE_CURRENT_LIST_DIR}/settings_pair.cpp)
  add_executable(settings_writer ${CMAKE_CURRENT_LIST_DIR}/settings_writer.cpp)
  target_link_libraries(settings_writer PRIVATE app_settings_pair cycapp cycrt)
  target_include_directories(settings_writer PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(settings_writer PRIVATE -municode)
  cyc_app_test(app_settings_kill_test ${CMAKE_CURRENT_LIST_DIR}/settings_kill_test.cpp)
  target_link_libraries(app_settings_kill_test PRIVATE app_settings_pair app_temp_folder)
  target_compile_definitions(app_settings_kill_test PRIVATE SETTINGS_WRITER="Z:$<TARGET_FILE:settings_writer>")
  add_dependencies(app_settings_kill_test settings_writer)
  add_test(NAME app_settings_kill_test COMMAND app_settings_kill_test)
  set_tests_properties(app_settings_kill_test PROPERTIES LABELS windows TIMEOUT 600)

  # The main window message by message on the synthetic game image.
  cyc_app_test(app_main_window_test ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp)
  target_link_libraries(app_main_window_test PRIVATE app_wave_fake app_temp_folder)
  cyc_uses_game_image(app_main_window_test)
  add_test(NAME app_main_window_test COMMAND ${CYC_WITH_DISPLAY} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:app_main_window_test>)

  # End to end: real key presses and clicks on small programs hosting the
  # choice control and the settings page.
  foreach(host choice settings)
    add_executable(${host}_host WIN32 ${CMAKE_CURRENT_LIST_DIR}/${host}_host.cpp)
    target_link_libraries(${host}_host PRIVATE cycapp cycrt)
    target_link_options(${host}_host PRIVATE -municode)
    add_test(NAME ${host}_e2e COMMAND ${CYC_WITH_DISPLAY} bash ${CMAKE_CURRENT_LIST_DIR}/${host}_e2e.sh
      $<TARGET_FILE:${host}_host> ${CMAKE_CURRENT_BINARY_DIR}/${host}-shots)
  endforeach()

  # The program itself, started from a folder of its own.
  add_test(NAME program_e2e COMMAND ${CYC_WITH_DISPLAY} bash ${CMAKE_CURRENT_LIST_DIR}/program_e2e.sh
    $<TARGET_FILE:oxlo> ${CYC_GAME_IMAGE} ${CMAKE_CURRENT_BINARY_DIR}/program-shots)

  # The tests on the display run one after another, together minutes long:
  # their high cost starts them first, beside everything else.
  set_tests_properties(app_window_test app_main_window_test choice_e2e settings_e2e program_e2e PROPERTIES LABELS "windows;desktop"
    ENVIRONMENT "${CYC_DESKTOP_ENV}" RESOURCE_LOCK desktop_display TIMEOUT 600 COST 100)
  # A busy machine runs the program's three starts and its stretches of play
  # slowly: the limit only guards against a hang.
  set_tests_properties(program_e2e PROPERTIES TIMEOUT 1200)

  # Sound: the real wave calls recorded through an ALSA file sink, and a
  # machine without a device.
  add_executable(wave_sink ${CMAKE_CURRENT_LIST_DIR}/wave_sink.cpp)
  target_link_libraries(wave_sink PRIVATE cycapp)
  add_test(NAME wave_sink COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wave_sink.sh $<TARGET_FILE:wave_sink> 44100)
  set_tests_properties(wave_sink PROPERTIES LABELS "windows;desktop" TIMEOUT 300)

  add_test(NAME system_dlls COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/system_dlls.sh $<TARGET_FILE:oxlo>)
  set_tests_properties(system_dlls PROPERTIES LABELS "windows;desktop")
endif()
