// Records a fixed set of RAM code runs and writes the capture log at the
// path given, as one run of a host would: round 1 starts the log, round 2
// merges it with new records (a changed operand, new counts).
//   ramview_log_tool PATH ROUND
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/clock.h"
#include "runtime/core/ramview.h"

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    const int round = std::atoi(argv[2]);
    cyc_ramview_capture_start();
    const uint8_t routine[] = {0xA9, uint8_t(round == 1 ? 0x05 : 0x06), 0xEA, 0x60};
    std::memcpy(hw.ram + 0x300, routine, sizeof routine);
    const uint8_t loop[] = {0x4C, 0x00, 0x07};
    std::memcpy(hw.ram + 0x700, loop, sizeof loop);
    for (int i = 0; i < round; i++) {
        cyc_ramview_interp(0x0300);
        cyc_ramview_interp(0x0302);
        cyc_ramview_interp(0x0303);
    }
    for (int i = 0; i < 3; i++) cyc_ramview_interp(0x0700);
    // A control character in the program name is not written as one.
    const int lines = cyc_ramview_capture_write(argv[1], "ramlog\ttool");
    std::printf("%d insn lines\n", lines);
    return lines > 0 ? 0 : 1;
}
