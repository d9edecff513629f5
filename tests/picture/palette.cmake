# The palette must come out bit-identical on Linux and Windows: the same
# expected CRC runs in both builds.
cyc_gtest(palette_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/palette_test.cpp ${CYC_UNIT_OBJECTS_PALETTE}
  LABELS windows)
