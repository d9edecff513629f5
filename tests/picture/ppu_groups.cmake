# Sprite pixels of whole eight-dot groups: a run of dots against single dots
# on set-up sprite slots and background patterns.
cyc_gtest(ppu_groups_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppu_groups_test.cpp
  LIBS ppu_snapshot cycrt
  LABELS sanitize windows)
