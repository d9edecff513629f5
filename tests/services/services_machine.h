// Whole-machine helpers of the services tests: a small image that keeps the
// picture unit, NMI and CPU RAM busy, public images, one hash over the whole
// machine, and the two code paths (interpreter, compiled code) a table of
// checks runs on.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/native.h"
#include "runtime/core/cpu.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/ring.h"
#include "runtime/services/state_hash.h"
#include "runtime/services/trace.h"
#include "tests/test_machine.h"
#include "tests/services/services_image.h"
#include "tests/test_rom_file.h"

// The image (under the test ROM folder) whose compiled code this test
// program's runtime holds: each compiled test program names its own
// (compiled_rom.cpp), the plain programs, whose runtime holds the compiled
// code of no image, none (null, no_compiled_rom.cpp). The tests' code is the
// same in both.
extern const char *const services_compiled_rom;

// One value over every record a run changes: the machine's state hashes,
// the CPU record, the frame's line records and background mask, the trace
// hash and the frame number.
inline uint64_t services_machine_hash() {
    uint64_t h = cyc_trace_mix(cyc_hw_state_hash(), cyc_mem_state_hash());
    h = cyc_trace_mix(h, cyc_hash_poly(0, reinterpret_cast<const uint8_t *>(&cpu), sizeof cpu));
    h = cyc_trace_mix(h, cyc_hash_poly(0, reinterpret_cast<const uint8_t *>(hw_frame_lines), sizeof hw_frame_lines));
    h = cyc_trace_mix(h, cyc_hash_poly(0, hw_frame_bg, sizeof hw_frame_bg));
    h = cyc_trace_mix(h, cyc_trace_hash);
    return cyc_trace_mix(h, cyc_ring_frame);
}

// The machine hash after each of `frames` frames.
inline std::vector<uint64_t> services_run_hashes(int frames) {
    std::vector<uint64_t> out;
    for (int f = 0; f < frames; f++) {
        cyc_run_frame();
        out.push_back(services_machine_hash());
    }
    return out;
}

inline std::vector<uint8_t> services_rom(const std::string &rel) {
    std::vector<uint8_t> rom = cyc_test_rom_file(rel);
    EXPECT_FALSE(rom.empty()) << "missing test image " << rel;
    return rom;
}

// The paths a check runs on: the interpreter alone, or compiled code
// wherever the build has it for the loaded image.
enum class services_path { interpreter, compiled };

inline std::string services_path_name(const ::testing::TestParamInfo<services_path> &info) {
    return info.param == services_path::interpreter ? "interpreter" : "compiled";
}

// Sets the dispatcher for the path; false when the build has no compiled
// code for the loaded image, so the compiled path cannot be told apart.
inline bool services_use_path(services_path path) {
    cyc_run_native = path == services_path::compiled ? 1 : 0;
    if (path == services_path::interpreter) return true;
    for (uint32_t a = 0x8000; a <= 0xFFFF; a++)
        if (cyc_native_has(uint16_t(a))) return true;
    return false;
}

#define SERVICES_SKIP_WITHOUT_COMPILED_CODE(path)                                                         \
    if (!services_use_path(path)) GTEST_SKIP() << "this build has no compiled code for the test image"
