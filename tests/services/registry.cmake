# The savestate hook and plugin registries and the hook-site validation
# messages. Registrations last for the process: its own program.
cyc_gtest(registry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
  LIBS cycrt
  LABELS windows)
