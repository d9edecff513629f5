# Cartridge core, loader, CPU/picture dispatch and memory interface, with the
# board handlers, bus and picture unit replaced by scripted fakes.
cyc_unit_objects(cart_core_under_test UNIT CART_CORE ${CMAKE_CURRENT_LIST_DIR}/cart_fakes.cpp)
cyc_gtest(cart_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cart_core_test.cpp ${CMAKE_CURRENT_LIST_DIR}/rom_loader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rom_loader_fuzz_test.cpp
  LIBS cart_core_under_test
  LABELS sanitize windows UNITY)
