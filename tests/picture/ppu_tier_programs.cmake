# The whole machine: small programs that sweep register writes across the
# dots where a picture path runs fast, every tier plain against every tier
# fast, frame by frame.
cyc_gtest_part(picture_machine_test ${CMAKE_CURRENT_LIST_DIR}/ppu_tier_programs_test.cpp)
