// Descriptor of nesrun_coverage: the entry bitmaps come from a file of
// translated instruction starts (nestrans --entries, one "BANK SLOT
// ADDRESS" line each, hexadecimal) named by CYC_COVERAGE_ENTRIES, and every
// window function runs one instruction on the interpreter. The dispatcher
// then counts in cyc_run_native_cycles exactly the cycles that compiled code
// made from those entries would run, without compiling it: compiled code
// makes the interpreter's cycles, and it is entered at the same addresses.
#include <cstdio>
#include <cstdlib>

#include "generated/native_none.h"
#include "runtime/core/interp.h"

const cyc_native_ram_view *const cyc_native_ram_views[1] = {nullptr};
const uint32_t cyc_native_ram_view_count = 0;

static void one_instruction() { cpu_interp_step(); }

static const cyc_native_chunk_fn CHUNKS[4] = {one_instruction, one_instruction, one_instruction, one_instruction};
static uint8_t BITS[64][8][512];
static cyc_native_view VIEWS[64][8];

static bool load_entries() {
    const char *path = std::getenv("CYC_COVERAGE_ENTRIES");
    FILE *f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return false;
    char line[64];
    unsigned bank, slot, addr;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "%x %x %x", &bank, &slot, &addr) != 3 || bank > 63 || slot > 7 || addr > 0xFFFF ||
            ((addr >> 12) & 7) != slot || addr < 0x8000)
            continue;
        BITS[bank][slot][(addr & 0xFFF) >> 3] |= (uint8_t)(1 << (addr & 7));
        VIEWS[bank][slot] = {BITS[bank][slot], CHUNKS};
    }
    std::fclose(f);
    return true;
}

[[maybe_unused]] static const bool loaded = load_entries();

#include "generated/native_lookup.h"
