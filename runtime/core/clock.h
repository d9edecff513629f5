// Master clock and CPU bus: the machine's time base and the CPU's view of
// memory. Every CPU cycle is hw_cycle_start, at most one access, then
// hw_cycle_finish.
#pragma once
#include <cstddef>
#include <cstdint>

struct hw_state {
    uint8_t tick;          // next master tick of the current CPU cycle
    uint8_t align;         // NTSC CPU/picture phase 0-3
    uint8_t pad0[6];
    uint64_t cycles;       // CPU cycles since power-on, stolen DMA cycles included
    uint16_t cpu_addr;     // address of the pending CPU cycle
    uint8_t cpu_reading;   // pending cycle is a read or an opcode fetch
    uint8_t data_bus;      // external data bus (open-bus value)
    uint8_t internal_bus;  // CPU internal data bus
    uint8_t data_driven;   // current read was driven by a device
    uint8_t irq_line;      // IRQ line as last sampled
    uint8_t ram[2048];     // 2 KB CPU RAM, mirrored over $0000-$1FFF
    uint8_t pad1[1];
};
static_assert(offsetof(hw_state, align) == 1, "hw_state layout");
static_assert(offsetof(hw_state, cycles) == 8, "hw_state layout");
static_assert(offsetof(hw_state, cpu_addr) == 16, "hw_state layout");
static_assert(offsetof(hw_state, irq_line) == 22, "hw_state layout");
static_assert(offsetof(hw_state, ram) == 23, "hw_state layout");
static_assert(sizeof(hw_state) == 2072, "hw_state is saved whole");

struct hw_region_timing_state {
    uint8_t pal;    // 1: PAL timing (16 ticks per CPU cycle)
    uint8_t phase;  // PAL CPU/picture phase 0-4
    uint8_t pad0[6];  // the saved record is 8 bytes, the rest zero
};
static_assert(sizeof(hw_region_timing_state) == 8, "hw_region_timing_state is saved whole");

struct hw_extra_timing_state {
    uint16_t scanlines;  // extra scanlines configured after line 240
    uint16_t line;       // extra line being run
    uint8_t active;      // 1 while an extra scanline runs
    uint8_t pad0[3];     // the saved record is 8 bytes, the rest zero
};
static_assert(offsetof(hw_extra_timing_state, active) == 4, "hw_extra_timing_state layout");
static_assert(sizeof(hw_extra_timing_state) == 8, "hw_extra_timing_state is saved whole");

extern hw_state hw;
extern hw_region_timing_state hw_region_timing;
extern hw_extra_timing_state hw_extra_timing;

// A cycle count no machine reaches: 2^56 CPU cycles are over a thousand
// years of running. Counts in master ticks (16 a cycle at most) stay far
// from wrapping below it; a count that wraps would leave a lagging picture
// unit behind for good.
constexpr uint64_t HW_CYCLES_UNREACHED = 1ull << 56;

// True when a record from outside holds a cycle count below
// HW_CYCLES_UNREACHED and 0 or 1 in each of its bus flags. The clock phase
// (tick, align) is the region's to check.
bool hw_record_valid(const hw_state &rec);

extern uint32_t hw_dma_stalls;
extern uint8_t hw_code_watch[34816];
typedef void (*hw_code_write_fn)(uint32_t index, uint8_t value);
extern hw_code_write_fn hw_code_write;
void no_code_write(uint32_t index, uint8_t value);

extern uint8_t hw_isolated;

// Test switch: each set bit makes one tier take its plain path, which the
// faster tier must match to the cycle and the bit.
enum : uint16_t {
    HW_SLOW_FULL_DOTS = 1,        // every picture dot takes the full path, no runs
    HW_SLOW_LOCKSTEP = 2,         // the picture unit never falls behind the CPU
    HW_SLOW_AUDIO_PER_CYCLE = 4,  // the audio channels' work is never deferred
    HW_SLOW_NO_QUIET = 8,         // no CPU cycle runs as a quiet cycle
    HW_SLOW_STATUS_SYNC = 16,     // every status read catches a lagging picture unit up
    HW_SLOW_BG_GROUPS = 32,       // whole background groups take the per-dot group path
    HW_SLOW_SPLIT_RUNS = 64,      // $2007 strobe-chain dots and split lines take the general steps
    HW_SLOW_SINGLE_STEPS = 128,   // the run loop dispatches, and a lagging clock ticks, one at a time
    HW_SLOW_SPRITE_LINES = 256,   // sprite search a Y byte at a time, $2005-write dots, $2006-write
                                  // fetch dots and the dots before its landing in full, steady test
                                  // per stretch
    HW_SLOW_ACCESS_SYNC = 512,    // register writes catch a lagging picture unit up, a status read
                                  // answered ahead of it applies its effect when the catch-up reaches it,
                                  // and every picture register access ends a quiet stretch
    HW_SLOW_INTERP_RUNS = 2048,   // a PRG ROM run asks after every instruction and interprets every loop pass
    HW_SLOW_COMPILED_LOOPS = 4096,  // compiled code runs every pass of a loop that repeats itself
    HW_SLOW_COMPILED_STEPS = 8192,  // compiled code makes an instruction's cycles one by one
    HW_SLOW_ALL = 0xFFFF,         // every tier, also those added later
};
extern uint16_t hw_slow_paths;
extern uint64_t hw_isolated_cycles;
extern uint64_t hw_isolated_budget;
extern uint64_t hw_isolated_io_writes;
// The stack pointer an isolated call returns at: a cycle that starts with
// the stack above it (the routine pulled more than it pushed) stops the run
// like a spent budget, so compiled code stops at the same instruction
// boundary as the interpreter.
extern uint8_t hw_isolated_stack;

// Quiet cycles. While the picture unit lags and nothing is due before the
// cycle count `until` (no picture event the CPU side could see, no audio
// control work, no DMA), a CPU cycle that reads CPU RAM or PRG ROM, or
// writes CPU RAM, changes nothing its samples, DMA or the audio unit's
// control work would see: it runs inline as its access and the count, and
// owes one audio cycle: those owed are the count's progress past `lag_from`.
// So does a status read or $2005 write the lagging unit's record lets
// through ahead of it (out of line, hw_status_read_quiet and
// hw_scroll_write_quiet). Any other access ends the stretch, and the next
// full cycle pays the owed audio cycles before it starts.
// Quiet reads go by 2 KB page: CPU RAM is 2 KB, and PRG ROM slots are
// 4 KB, so every readable page is one run of bytes.
enum : int { HW_FAST_PAGE_SHIFT = 11, HW_FAST_PAGES = 32 };
struct hw_fast_state {
    uint64_t until;           // a cycle starting at count c is quiet while c + 1 < until
    uint64_t lag_from;        // the count after the arming cycle (UINT64_MAX: nothing owed)
    uint8_t pages_stale;      // page[] must be rebuilt before the next stretch
    const uint8_t *page[HW_FAST_PAGES];  // by address >> 11: the page's 2 KB, or null
};
extern hw_fast_state hw_fast;

// Run-stop flag (defined with the run loop): stop at the next instruction
// boundary. The bus sets it when an isolated call's budget is spent.
extern uint8_t hw_frame_done;

// Last master tick of a CPU cycle.
enum : int { HW_LAST_TICK_NTSC = 11, HW_LAST_TICK_PAL = 15 };

// Cycle kinds of hw_cycle_start.
enum : int { HW_IDLE = 0, HW_READ = 1, HW_WRITE = 2, HW_FETCH = 3 };

// Begins a CPU cycle: runs the ticks still outstanding from the previous
// cycle and lets DMA steal whole cycles before the access.
void hw_cycle_start(uint16_t addr, int kind);
uint8_t hw_read(uint16_t addr);
uint8_t hw_read_rom(uint16_t addr, uint8_t value);
// A read in a quiet stretch (see hw_fast_state) that is a status read the
// lagging picture unit's record answers: the value, its cycle quiet.
bool hw_status_read_quiet(uint16_t addr, uint8_t &value);
// A write in a quiet stretch that is a $2005 write applied ahead of the
// lagging picture unit: done, its cycle quiet.
bool hw_scroll_write_quiet(uint16_t addr, uint8_t value);
void hw_write(uint16_t addr, uint8_t value);
void hw_cycle_finish(bool last);
// Runs n ticks of the current cycle early (a picture-unit register access);
// never past the cycle's last tick.
void hw_clock_run_ticks(int n);
// A mod changed what a read returns (a ROM-read override, PRG, CPU RAM,
// work RAM or CHR bytes): every fast path drops what it kept of the old
// bytes. Safe at any moment, inside callbacks too.
void hw_reads_changed();
uint32_t hw_prg_bank(uint16_t addr);
uint32_t hw_prg_bank4(uint16_t addr);
