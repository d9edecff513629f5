# The program's logo and guide beside oxlo.exe, the logo on the menu screen
# (after windows.cmake, whose display runner and Wine prefix it shares).
if(WIN32)
  add_test(NAME program_files_e2e COMMAND ${CYC_WITH_DISPLAY} bash ${CMAKE_CURRENT_LIST_DIR}/program_files_e2e.sh
    $<TARGET_FILE:oxlo> ${CMAKE_CURRENT_BINARY_DIR}/program-files-shots)
  set_tests_properties(program_files_e2e PROPERTIES LABELS "windows;desktop" ENVIRONMENT "${CYC_DESKTOP_ENV}"
    RESOURCE_LOCK desktop_display TIMEOUT 300 COST 100)
endif()
