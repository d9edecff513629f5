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

static const char HEADER[] = "# bank slot address (hexadecimal): PRG ROM instructions the interpreter ran\n";

bool runner_profile_write(runner_output *out) {
    if (!runner_output_write(out, HEADER, sizeof HEADER - 1)) return false;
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

uint64_t runner_profile_bound(uint64_t prg_pages) {
    // The header, then at most one line per address of every bank, as the
    // counters hold them (32,768 a bank): the bank in at least two
    // hexadecimal digits, the slot, the address in four, each line allowed
    // a CR before its LF (a profile that passed through a Windows editor).
    uint64_t bank_digits = 2;
    for (uint64_t last = prg_pages ? prg_pages - 1 : 0; last >> (4 * bank_digits); bank_digits++) {}
    const uint64_t line = bank_digits + 1 + 1 + 1 + 4 + 2;
    return (sizeof HEADER - 1) + 1 + prg_pages * 32768 * line;
}
