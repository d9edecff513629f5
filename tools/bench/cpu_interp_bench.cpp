// Interpreter throughput on the fake bus: a loop of common instruction
// forms, run for a fixed number of instructions. Prints instructions and
// CPU cycles per second; not a test.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/cpu.h"
#include "runtime/core/interp.h"
#include "tests/core/cpu_fake_bus.h"

int main(int argc, char **argv) {
    const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000ull;
    static const uint8_t program[] = {
        0xA2, 0x10,        // $0200 LDX #$10
        0xA5, 0x20,        // loop: LDA $20
        0x7D, 0x00, 0x03,  // ADC $0300,X
        0x91, 0x22,        // STA ($22),Y
        0xE6, 0x21,        // INC $21
        0x20, 0x40, 0x02,  // JSR $0240
        0xCA,              // DEX
        0xD0, 0xF1,        // BNE loop
        0x4C, 0x00, 0x02,  // JMP $0200
    };
    std::memset(fake_mem, 0, sizeof fake_mem);
    std::memcpy(fake_mem + 0x200, program, sizeof program);
    fake_mem[0x240] = 0x48;  // PHA
    fake_mem[0x241] = 0x68;  // PLA
    fake_mem[0x242] = 0x60;  // RTS
    fake_mem[0x22] = 0x00;
    fake_mem[0x23] = 0x04;
    fake_reset();
    cpu = cpu_state{};
    cpu.pc = 0x200;
    cpu.s = 0xFD;
    cpu.i = 1;

    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t k = 0; k < count; k++) {
        cpu_interp_step();
        if ((k & 0xFFF) == 0) fake_log_len = 0;
    }
    auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    std::printf("%llu instructions, %llu cycles in %.3f s: %.1f M instructions/s, %.1f M cycles/s\n",
                (unsigned long long)count, (unsigned long long)fake_cycles, s, count / s / 1e6,
                fake_cycles / s / 1e6);
    return 0;
}
