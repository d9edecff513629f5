// Instruction and cycle trace.
#include "runtime/services/trace.h"

#include <cinttypes>

// Keeps the trace globals and the state of the cycle in progress. cyc_trace_access and
// cyc_trace_dma only record into that state. cyc_trace_cycle_end folds the state, the instruction
// flag and the data bus into cyc_trace_hash, hands it to the hook and the file, then advances
// cyc_trace_cycle and clears the state for the next cycle. The hash depends on call order, so two
// runs match only when their instructions and cycles arrive in the same sequence.
uint8_t cyc_trace_enabled;
uint64_t cyc_trace_hash;
uint32_t cyc_trace_cycle;
FILE *cyc_trace_file;
cyc_trace_cycle_hook_fn cyc_trace_cycle_hook;

// The current cycle, from its first access to its end.
static bool have_access;
// The first access of the cycle; only read while have_access is set.
static uint16_t access_addr;
static uint8_t access_value;
static uint8_t access_write;
// Set by cyc_trace_dma, cleared at every cycle end.
static uint8_t is_dma;
static uint8_t is_halt;

void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
    // Bit 48 set, pc in bits 32 to 47, then a, x, y and s one byte each; p goes in as its own mix
    // step.
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, uint64_t(1) << 48 | uint64_t(pc) << 32 | uint64_t(a) << 24 |
                                                       uint64_t(x) << 16 | uint64_t(y) << 8 | s);
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, p);
    if (cyc_trace_file)
        std::fprintf(cyc_trace_file, "%" PRIu32 " INSN PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X\n",
                     cyc_trace_cycle, unsigned(pc), unsigned(a), unsigned(x), unsigned(y), unsigned(s), unsigned(p));
}

void cyc_trace_access(uint16_t addr, uint8_t value, bool write) {
    // Later accesses return here until cyc_trace_cycle_end clears have_access.
    if (have_access) return;
    have_access = true;
    access_addr = addr;
    access_value = value;
    access_write = write ? 1 : 0;
}

void cyc_trace_dma(bool halt) {
    is_dma = 1;
    is_halt = halt ? 1 : 0;
}

void cyc_trace_cycle_end(bool instr_done, uint8_t data_bus) {
    const char kind = !have_access ? '-' : access_write ? 'W' : 'R';
    if (cyc_trace_cycle_hook) {
        const cyc_trace_cycle_record record = {cyc_trace_cycle, access_addr, access_value, data_bus, kind,
                                               is_dma, is_halt, uint8_t(instr_done ? 1 : 0)};
        cyc_trace_cycle_hook(&record);
    }

    const bool halt = is_dma && is_halt;
    // DMA cycles take the lower-case letter; '-' becomes 'M'.
    const char letter = halt ? 'H' : is_dma ? char(kind + 0x20) : kind;
    // An instruction end reported on a DMA cycle is dropped.
    const bool done = !is_dma && instr_done;
    uint64_t v;
    if (halt) {
        // A halt cycle hashes as bit 49 alone, so its address, value and data bus leave the hash
        // unchanged, though its line prints the address.
        v = uint64_t(1) << 49;
    } else {
        // The letter is in bits 40 to 47, the address in 16 to 31, the value in 8 to 15 and the
        // bus in 0 to 7. For example, 'R' (0x52) reading 0xA9 at 0x8000 with bus 0xA9 gives
        // 0x52008000A9A9.
        v = uint64_t(uint8_t(letter)) << 40 | uint64_t(access_addr) << 16 | uint64_t(access_value) << 8 | data_bus;
        if (done) v |= uint64_t(1) << 48;
    }
    cyc_trace_hash = cyc_trace_mix(cyc_trace_hash, v);

    if (cyc_trace_file) {
        if (halt)
            std::fprintf(cyc_trace_file, "%" PRIu32 " H (%04X)\n", cyc_trace_cycle, unsigned(access_addr));
        else
            std::fprintf(cyc_trace_file, "%" PRIu32 " %c %04X %02X db=%02X%s\n", cyc_trace_cycle, letter,
                         unsigned(access_addr), unsigned(access_value), unsigned(data_bus), done ? " done" : "");
    }

    // access_write is not reset; it is read only when have_access is set.
    cyc_trace_cycle += 1;
    is_halt = 0;
    is_dma = 0;
    have_access = false;
    access_addr = 0;
    access_value = 0;
}
