# The snippet harness: single instructions translated by the translator's
# emitter at build time, run on the scripted flat bus against the
# interpreter (no cycrt: the CPU core and interpreter alone).
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(snippet_gen ${CMAKE_CURRENT_LIST_DIR}/snippet_gen.cpp)
  target_link_libraries(snippet_gen PRIVATE nestrans_core)
  set(CYC_SNIPPETS ${CMAKE_CURRENT_BINARY_DIR}/snippets.cpp)
  add_custom_command(OUTPUT ${CYC_SNIPPETS}
    COMMAND snippet_gen ${CYC_SNIPPETS} 6
    DEPENDS snippet_gen
    COMMENT "Translating the snippets")
  set_source_files_properties(${CYC_SNIPPETS} PROPERTIES COMPILE_OPTIONS "-Werror;-fno-lto")
  cyc_gtest(snippet_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/snippet_test.cpp ${CYC_SNIPPETS}
    LIBS cpu_under_test)
endif()

# The lookups over a table of the test's own, with the runtime's objects.
cyc_gtest(native_lookup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lookup_test.cpp ${CYC_RUNTIME_OBJECTS}
  LABELS sanitize)
