# The 16:9 view: table load, camera and terrain, the presenter on scenes the
# tests set up, and the synthetic game image (the build assembles it from
# tests/game/rom) running with the capture installed.
foreach(t wide_test wide_present_test wide_run_test game_image_test)
  cyc_gtest(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS cycrt LABELS sanitize windows)
  if(TARGET ${t})
    cyc_uses_game_image(${t})
  endif()
endforeach()

# PNGs of chosen frames, for looking at them (not a test; build wide_shots).
if(NOT WIN32)
  add_executable(wide_shots EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/wide_shots.cpp)
  target_include_directories(wide_shots PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(wide_shots PRIVATE nesrun_core cycrt)
  target_compile_definitions(wide_shots PRIVATE CYC_GAME_IMAGE="${CYC_GAME_IMAGE}")
endif()
