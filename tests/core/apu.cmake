# Audio unit, DMA and audio output on a scripted bus and clock.
set(CYC_APU_UNDER_TEST ${CYC_SRC_APU} ${CMAKE_CURRENT_LIST_DIR}/apu_fake_bus.cpp)
cyc_gtest(apu_unit_tests
  SOURCES ${CYC_APU_UNDER_TEST}
    ${CMAKE_CURRENT_LIST_DIR}/apu_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dma_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_out_test.cpp
  LABELS sanitize windows)

# The fast audio-unit step against a plain per-cycle model of it.
cyc_gtest(apu_plain_model_tests
  SOURCES ${CYC_APU_UNDER_TEST}
    ${CMAKE_CURRENT_LIST_DIR}/apu_reference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_plain_model_test.cpp
  LABELS sanitize windows)

# The audio unit inside the whole machine, driven by public test ROMs.
cyc_gtest(apu_machine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apu_machine_test.cpp
  LIBS cycrt
  LABELS windows)
