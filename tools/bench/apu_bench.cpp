// Throughput of the audio unit and DMA on the scripted bus, with audio
// output off and on. Prints millions of CPU cycles per second.
#include <chrono>
#include <cstdio>

#include "runtime/core/apu.h"
#include "runtime/core/audio_out.h"
#include "tests/core/apu_fake_bus.h"

static double run(bool output) {
    fake_power_on();
    apu_audio_enable(output, 48000);
    fake_write(0x4015, 0x1F);
    fake_write(0x4000, 0xBF);
    fake_write(0x4002, 0x80);
    fake_write(0x4003, 0x01);
    fake_write(0x4008, 0xFF);
    fake_write(0x400A, 0x40);
    fake_write(0x400B, 0x01);
    fake_write(0x400C, 0x3F);
    fake_write(0x400E, 0x03);
    fake_write(0x400F, 0x00);
    fake_write(0x4010, 0x4C);
    fake_write(0x4013, 0xFF);
    fake_write(0x4015, 0x1F);
    const uint64_t cycles = 20000000;
    int16_t buf[4096];
    auto t0 = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < cycles; done += 29780) {
        fake_run(29780);
        while (apu_audio_read(buf, 4096)) {
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    apu_audio_enable(false, 0);
    return cycles / std::chrono::duration<double>(t1 - t0).count() / 1e6;
}

int main() {
    printf("audio off: %.1f Mcycles/s\n", run(false));
    printf("audio on:  %.1f Mcycles/s\n", run(true));
    return 0;
}
