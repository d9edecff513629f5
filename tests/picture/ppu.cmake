# Picture unit against a fake clock and cartridge.
set(CYC_PPU_SOURCES
  ${CMAKE_SOURCE_DIR}/runtime/picture/ppu_regs.cpp
  ${CMAKE_SOURCE_DIR}/runtime/cart/cart_caps.cpp
  ${CMAKE_SOURCE_DIR}/runtime/picture/ppu_dots.cpp
  ${CMAKE_SOURCE_DIR}/runtime/picture/ppu_bg.cpp
  ${CMAKE_SOURCE_DIR}/runtime/picture/ppu_sprites.cpp
  ${CMAKE_SOURCE_DIR}/runtime/picture/ppu_pixel.cpp
  ${CMAKE_SOURCE_DIR}/runtime/picture/ppu_palette_corruption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppu_fake_machine.cpp)
cyc_gtest(ppu_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppu_fakes.cpp ${CYC_PPU_SOURCES}
  LABELS sanitize windows)

# The whole machine: fast path against forced full dots over test ROMs.
cyc_gtest(ppu_rom_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_rom_test.cpp
  LIBS cycrt)

# Benchmark of the unit alone (not a test; build the target ppu_bench).
add_executable(ppu_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/ppu_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppu_fakes.cpp ${CYC_PPU_SOURCES})
target_include_directories(ppu_bench PRIVATE ${CMAKE_SOURCE_DIR})
