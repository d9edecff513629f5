#include "tools/runner/runner_profile.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/core/run.h"

static std::vector<uint32_t> s_counts;

void runner_profile_start() {
    s_counts.assign((size_t)cyc_run_miss_slots(), 0);
    cyc_run_miss = s_counts.empty() ? nullptr : s_counts.data();
}

bool runner_profile_write(const char *path) {
    FILE *f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f, "# bank slot address (hexadecimal): PRG ROM instructions the interpreter ran\n");
    for (size_t i = 0; i < s_counts.size(); i++) {
        if (!s_counts[i]) continue;
        uint32_t bank;
        uint16_t addr;
        cyc_run_miss_decode((uint32_t)i, &bank, &addr);
        std::fprintf(f, "%02X %X %04X\n", (unsigned)bank, (unsigned)((addr >> 12) & 7), (unsigned)addr);
    }
    return std::fclose(f) == 0;
}
