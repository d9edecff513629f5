# Sprite section of steady dots against the full section, with a logging
# cartridge (a separate executable: it defines the machine around the unit).
cyc_gtest(ppu_sprites_speed_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_sprites_speed_test.cpp ${CYC_PPU_SOURCES}
  LABELS sanitize windows)
