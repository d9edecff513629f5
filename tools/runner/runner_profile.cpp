#include "tools/runner/runner_profile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/core/run.h"
#include "tools/runner/runner_output.h"

static std::vector<uint32_t> s_counts;

void runner_profile_start() {
    s_counts.assign((size_t)cyc_run_miss_slots(), 0);
    cyc_run_miss = s_counts.empty() ? nullptr : s_counts.data();
}

bool runner_profile_write(runner_output *out) {
    static const char header[] = "# bank slot address (hexadecimal): PRG ROM instructions the interpreter ran\n";
    if (!runner_output_write(out, header, sizeof header - 1)) return false;
    char line[32];
    for (size_t i = 0; i < s_counts.size(); i++) {
        if (!s_counts[i]) continue;
        uint32_t bank;
        uint16_t addr;
        cyc_run_miss_decode((uint32_t)i, &bank, &addr);
        int n = std::snprintf(line, sizeof line, "%02X %X %04X\n", (unsigned)bank, (unsigned)((addr >> 12) & 7),
                          (unsigned)addr);
        if (!runner_output_write(out, line, (size_t)n)) return false;
    }
    return true;
}
