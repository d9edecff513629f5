# Presentation interface and video widths on records set up by the tests
# (which replace the cartridge record without freeing a load's buffers): a
# program of its own.
cyc_gtest(render_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp
  LIBS cycrt
  LABELS sanitize windows)

# The same drawing against the real picture of an assembled sprite scene.
cyc_cc65_object(scene_obj ${CMAKE_CURRENT_LIST_DIR}/rom/sprite_scene.s)
cyc_cc65_link(${CMAKE_CURRENT_BINARY_DIR}/sprite_scene.nes ${CMAKE_CURRENT_LIST_DIR}/rom/nrom.cfg ${scene_obj})
add_custom_target(cyc_sprite_scene DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/sprite_scene.nes)
cyc_gtest_part(picture_machine_test ${CMAKE_CURRENT_LIST_DIR}/render_scene_test.cpp)

# Background capture against the real picture of the same scene, and its
# savestate section. The section's hook stays registered for the process:
# a program of its own.
cyc_gtest(background_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/background_test.cpp
  LIBS cycrt
  LABELS sanitize windows)

# Both programs run the assembled scene.
foreach(t picture_machine_test background_test)
  if(TARGET ${t})
    add_dependencies(${t} cyc_sprite_scene)
    target_compile_definitions(${t} PRIVATE
      CYC_SPRITE_SCENE="${CYC_TEST_PATH_PREFIX}${CMAKE_CURRENT_BINARY_DIR}/sprite_scene.nes")
  endif()
endforeach()
