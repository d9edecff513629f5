# Cartridge boards: MMC3 family, MMC1, discrete boards.
cyc_gtest(cart_boards_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/boards_table_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mmc3_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mmc1_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/discrete_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/vrc_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mmc2_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mmc5_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sunsoft_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/namco_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/asic_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/eeprom_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cart_hash_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/cart_restore_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/boards_fuzz_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/opll_test.cpp
  LIBS cycrt
  LABELS sanitize windows UNITY)

# Boards on the real CPU, bus and loader.
cyc_gtest_part(cart_machine_test ${CMAKE_CURRENT_LIST_DIR}/boards_machine_test.cpp)

# The trace switch is read once per process: its own executable.
cyc_gtest(cart_mmc3_trace_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mmc3_trace_test.cpp
  LIBS cycrt
  LABELS sanitize windows)

# Expansion sound in the whole machine: state and snapshot round trips.
cyc_gtest_part(cart_machine_test ${CMAKE_CURRENT_LIST_DIR}/sound_machine_test.cpp)
