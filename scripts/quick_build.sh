# Sourced by test.sh and play.sh: the options of the optimised builds whose
# programs only run tests or do build-time work (translating, profiling,
# checking an image, drawing the logo). They leave out debugging information
# (a third of every compile) and link-time optimisation (whose links optimise
# the whole runtime again for every program); the code and its results are
# the same. Both scripts configure build/native with exactly these, so that
# running one after the other reconfigures nothing and rebuilds nothing. The
# program play.sh starts is built with both (build/play).
QUICK=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DCYC_LTO=OFF)
