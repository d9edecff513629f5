# The disk system: a stand-in 8 KB BIOS assembled with cc65 at build time
# (nothing ships the real one) runs test programs from disk RAM; its path
# CYC_FDS_BIOS is set in tests/CMakeLists.txt.
cyc_cc65_object(fds_bios_obj ${CMAKE_CURRENT_LIST_DIR}/disk/bios.s)
cyc_cc65_link(${CYC_FDS_BIOS} ${CMAKE_CURRENT_LIST_DIR}/disk/bios.cfg ${fds_bios_obj})
add_custom_target(fds_bios DEPENDS ${CYC_FDS_BIOS})

foreach(t fds_media_test fds_drive_test fds_hle_test fds_sound_test fds_ring_test fds_state_test)
  cyc_gtest_part(cart_machine_test ${CMAKE_CURRENT_LIST_DIR}/disk/${t}.cpp)
endforeach()
