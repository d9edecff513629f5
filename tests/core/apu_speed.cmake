# The fast audio-unit step against a plain per-cycle model of it.
cyc_gtest(apu_speed_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/runtime/core/apu.cpp
    ${CMAKE_SOURCE_DIR}/runtime/core/dma.cpp
    ${CMAKE_SOURCE_DIR}/runtime/core/audio_out.cpp
    ${CMAKE_SOURCE_DIR}/runtime/cart/cart_caps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_fake_bus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_reference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_speed_test.cpp
  LABELS sanitize windows)
