// The source of the test code's precompiled header (tests/CMakeLists.txt):
// the header is all it compiles.
