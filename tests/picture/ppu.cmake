# Picture unit against a fake clock and cartridge.
cyc_unit_objects(ppu_under_test UNIT PPU ${CMAKE_CURRENT_LIST_DIR}/ppu_fake_machine.cpp)
# The fakes' helpers (ppu_fakes.h), compiled once for the two programs below.
cyc_test_objects(ppu_fakes ${CMAKE_CURRENT_LIST_DIR}/ppu_fakes.cpp)
cyc_gtest(ppu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_test.cpp
  LIBS ppu_fakes ppu_under_test
  LABELS sanitize windows)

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

# Palette corruption: the combination table and the one alignment that
# corrupts.
cyc_gtest(palette_corruption_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/palette_corruption_test.cpp
  LIBS ppu_fakes ppu_under_test
  LABELS sanitize windows)
