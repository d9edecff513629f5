# Each unit's sources, named once. The runtime compiles each set as an
# object library of its own (top CMakeLists.txt), which the tests that run a
# unit against fakes and the unit benchmarks link, so a unit's new source
# file is added here only.
set(CYC_RT ${CMAKE_SOURCE_DIR}/runtime)
set(CYC_SRC_CART_CAPS ${CYC_RT}/cart/cart_caps.cpp)
# The expansion sound units with their mixing step and the FM core.
set(CYC_SRC_CART_SOUND
  ${CYC_RT}/cart/expansion_sound.cpp ${CYC_RT}/cart/mmc5_sound.cpp ${CYC_RT}/cart/vrc6_sound.cpp
  ${CYC_RT}/cart/vrc7_sound.cpp ${CYC_RT}/cart/opll.cpp ${CYC_RT}/cart/s5b_sound.cpp
  ${CYC_RT}/cart/n163_sound.cpp)
set(CYC_SRC_CART_CORE
  ${CYC_RT}/cart/cart.cpp ${CYC_RT}/cart/rom_loader.cpp ${CYC_RT}/cart/cart_cpu.cpp
  ${CYC_RT}/cart/cart_ppu.cpp ${CYC_RT}/cart/cart_memory.cpp ${CYC_SRC_CART_CAPS} ${CYC_SRC_CART_SOUND})
set(CYC_SRC_CLOCK ${CYC_RT}/core/clock.cpp ${CYC_RT}/core/run.cpp ${CYC_RT}/core/machine.cpp ${CYC_SRC_CART_CAPS})
set(CYC_SRC_CPU ${CYC_RT}/core/cpu.cpp ${CYC_RT}/core/interp.cpp ${CYC_RT}/core/loops.cpp)
set(CYC_SRC_APU ${CYC_RT}/core/apu.cpp ${CYC_RT}/core/dma.cpp ${CYC_RT}/core/audio_out.cpp ${CYC_SRC_CART_CAPS})
set(CYC_SRC_PPU
  ${CYC_RT}/picture/ppu_regs.cpp ${CYC_RT}/picture/ppu_dots.cpp ${CYC_RT}/picture/ppu_bg.cpp
  ${CYC_RT}/picture/ppu_sprites.cpp ${CYC_RT}/picture/ppu_pixel.cpp
  ${CYC_RT}/picture/ppu_palette_corruption.cpp ${CYC_SRC_CART_CAPS})
set(CYC_SRC_PALETTE ${CYC_RT}/picture/palette.cpp)
set(CYC_SRC_RING ${CYC_RT}/services/ring.cpp)
# The sets in the order the runtime's object libraries take their sources
# (top CMakeLists.txt): a source belongs to the first set naming it, so a set
# inside another comes before it.
set(CYC_UNITS CART_CAPS CART_SOUND CART_CORE CLOCK CPU APU PPU PALETTE RING)
