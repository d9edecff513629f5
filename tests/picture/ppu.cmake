# Picture unit against a fake clock and cartridge.
cyc_unit_objects(ppu_under_test UNIT PPU ${CMAKE_CURRENT_LIST_DIR}/ppu_fake_machine.cpp)
# With the fakes' helpers (ppu_fakes.h). Palette corruption: the
# combination table and the one alignment that corrupts.
cyc_gtest(ppu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_test.cpp ${CMAKE_CURRENT_LIST_DIR}/palette_corruption_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ppu_fakes.cpp
  LIBS ppu_under_test
  LABELS sanitize windows UNITY)

# Sprite section of steady dots against the full section, with a logging
# cartridge (a separate executable: it defines the machine around the unit).
cyc_gtest(ppu_sprites_steady_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_sprites_steady_test.cpp
  LIBS ppu_under_test
  LABELS sanitize windows)

# The whole machine: fast path against forced full dots over test ROMs.
cyc_gtest(ppu_rom_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_rom_test.cpp
  LIBS cycrt)
