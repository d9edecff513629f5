# Cartridge core, loader, CPU/picture dispatch and memory interface, with the
# board handlers, bus and picture unit replaced by scripted fakes.
set(CYC_CART_CORE_UNDER_TEST ${CYC_SRC_CART_CORE} ${CMAKE_CURRENT_LIST_DIR}/cart_fakes.cpp)
cyc_gtest(cart_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cart_core_test.cpp ${CYC_CART_CORE_UNDER_TEST}
  LABELS sanitize windows)
cyc_gtest(rom_loader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rom_loader_test.cpp ${CYC_CART_CORE_UNDER_TEST}
  LABELS sanitize windows)
cyc_gtest(rom_loader_fuzz_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rom_loader_fuzz_test.cpp ${CYC_CART_CORE_UNDER_TEST}
  LABELS sanitize windows)
