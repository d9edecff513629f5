# Audio unit, DMA and audio output on a scripted bus and clock.
cyc_unit_objects(apu_under_test UNIT APU ${CMAKE_CURRENT_LIST_DIR}/apu_fake_bus.cpp)
cyc_gtest(apu_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apu_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dma_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/audio_out_test.cpp
  LIBS apu_under_test
  LABELS sanitize windows UNITY)

# The fast audio-unit step against a plain per-cycle model of it.
cyc_gtest(apu_plain_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apu_reference.cpp
    ${CMAKE_CURRENT_LIST_DIR}/apu_plain_model_test.cpp
  LIBS apu_under_test
  LABELS sanitize windows UNITY)

# The audio unit inside the whole machine, driven by public test ROMs.
cyc_gtest(apu_machine_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/apu_machine_test.cpp
  LIBS cycrt
  LABELS windows)
