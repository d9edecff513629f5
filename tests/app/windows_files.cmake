# The files beside oxlo.exe: the logo (drawn on the menu screen), the guide
# and the licences the credits name (after windows.cmake, whose display
# runner and Wine prefix it shares).
if(WIN32)
  add_test(NAME program_files_e2e COMMAND ${CYC_WITH_DISPLAY} bash ${CMAKE_CURRENT_LIST_DIR}/program_files_e2e.sh
    $<TARGET_FILE:oxlo> ${CMAKE_CURRENT_BINARY_DIR}/program-files-shots)
  set_tests_properties(program_files_e2e PROPERTIES LABELS "windows;desktop" ENVIRONMENT "${CYC_DESKTOP_ENV}"
    RESOURCE_LOCK desktop_display TIMEOUT 300 COST 100)

  # The licence files the credits tab names, beside oxlo.exe as the build
  # leaves it (no window).
  cyc_app_test(app_credits_files_test ${CMAKE_CURRENT_LIST_DIR}/credits_files_test.cpp)
  target_compile_definitions(app_credits_files_test PRIVATE OXLO_DIR="${CYC_TEST_PATH_PREFIX}$<TARGET_FILE_DIR:oxlo>")
  add_dependencies(app_credits_files_test oxlo)
  add_test(NAME app_credits_files_test COMMAND app_credits_files_test)
  set_tests_properties(app_credits_files_test PROPERTIES LABELS "windows;desktop" TIMEOUT 300)
endif()
