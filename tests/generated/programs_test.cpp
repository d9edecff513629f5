// A generated program (tools/progen), translated at build time (with the
// profile of one interpreter run, or from its vectors alone), runs on the
// interpreter with every tier on its plain path, on the interpreter with
// every fast path, on compiled code, and on compiled code with its own
// shortcuts on their plain paths: the whole machine must agree frame by
// frame, and compiled code must have run.
//
// Compiled once for all programs: each test program names its program in
// GP_PROGRAM (programs_image.cpp), whose suite the test is registered under.
// The runs are in programs_run.cpp.
#include <gtest/gtest.h>

#include "tests/generated/programs_run.h"

namespace {

class ProgramTest : public testing::Test {
public:
    void TestBody() override { gp_compiled_and_interpreted_agree(GP_PROGRAM); }
};

const bool registered = [] {
    testing::RegisterTest(GP_PROGRAM.suite, "CompiledAndInterpretedAgreeWithThePlainPaths", nullptr, nullptr,
                          __FILE__, __LINE__, []() -> testing::Test * { return new ProgramTest; });
    return true;
}();

}  // namespace
