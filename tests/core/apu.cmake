# Audio unit, DMA and audio output on a scripted bus and clock.
cyc_gtest(apu_unit_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/runtime/core/apu.cpp
    ${CMAKE_SOURCE_DIR}/runtime/core/dma.cpp
    ${CMAKE_SOURCE_DIR}/runtime/core/audio_out.cpp
    ${CMAKE_SOURCE_DIR}/runtime/cart/cart_caps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_fake_bus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dma_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_out_test.cpp
  LABELS sanitize windows)

# The audio unit inside the whole machine, driven by public test ROMs.
cyc_gtest(apu_machine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apu_machine_test.cpp
  LIBS cycrt
  LABELS windows)

# Benchmark (not a test): audio unit throughput with output off and on.
if(NOT WIN32)
  add_executable(apu_bench
    ${CMAKE_SOURCE_DIR}/runtime/core/apu.cpp
    ${CMAKE_SOURCE_DIR}/runtime/core/dma.cpp
    ${CMAKE_SOURCE_DIR}/runtime/core/audio_out.cpp
    ${CMAKE_SOURCE_DIR}/runtime/cart/cart_caps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_fake_bus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_bench.cpp)
  target_include_directories(apu_bench PRIVATE ${CMAKE_SOURCE_DIR})
endif()
