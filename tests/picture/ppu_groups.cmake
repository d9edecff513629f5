# Sprite pixels of whole eight-dot groups: a run of dots against single dots
# on set-up sprite slots and background patterns.
cyc_gtest_part(picture_machine_test ${CMAKE_CURRENT_LIST_DIR}/ppu_groups_test.cpp)
