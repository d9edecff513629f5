// The program generator: a seed names one program on every host, seeds
// reach every board, region and phase, the code reachable from the vectors
// is whole instructions without a JAM, board writes keep each board's rules
// (bus conflicts, MMC1's fixed code bank), and generated programs run in
// the machine without halting, stay alive and reach the features they mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/mmc1.h"
#include "runtime/core/cpu.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "tools/progen/asm6502.h"
#include "tools/progen/progen.h"
#include "tools/runner/runner_session.h"

static uint64_t fnv1a(const std::vector<uint8_t> &bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

TEST(Progen, ASeedNamesOneProgramOnEveryHost) {
    // Reports name failing programs by seed: these images must not change
    // by host or by accident. A deliberate change of the generator changes
    // them; record the new values then.
    struct golden {
        uint64_t seed;
        uint64_t image_hash;
    };
    const golden table[] = {
        {0x1, 0x59C3401CC8D15A00ull},
        {0x1234, 0xF0889C900FE7FB74ull},
        {0xFFFFFFFFFFFFFFFFull, 0xF29C9B9E45357227ull},
    };
    for (const golden &g : table) {
        const progen_program a = progen_make(g.seed), b = progen_make(g.seed);
        EXPECT_EQ(a.image, b.image) << a.summary;
        EXPECT_EQ(a.listing, b.listing) << a.summary;
        EXPECT_EQ(a.summary, b.summary);
        EXPECT_EQ(fnv1a(a.image), g.image_hash) << a.summary;
    }
    // Neighbouring seeds give different programs.
    std::set<uint64_t> hashes;
    for (uint64_t seed = 0; seed < 32; seed++) hashes.insert(fnv1a(progen_make(seed).image));
    EXPECT_EQ(hashes.size(), 32u);
}

TEST(Progen, SeedsReachEveryBoardRegionAndPhaseAndOptionsHoldThem) {
    std::set<int> boards, phases[2];
    for (uint64_t seed = 0; seed < 300; seed++) {
        const progen_program p = progen_make(seed);
        boards.insert(p.board);
        phases[p.region].insert(p.phase);
        ASSERT_LT(p.phase, p.region ? 5 : 4) << p.summary;
    }
    const std::vector<int> &all = progen_boards();
    EXPECT_EQ(boards, std::set<int>(all.begin(), all.end()));
    EXPECT_EQ(phases[0], (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(phases[1], (std::set<int>{0, 1, 2, 3, 4}));

    // Held options are kept; what is not held stays as the seed has it.
    const progen_program free = progen_make(77);
    progen_options o;
    o.board = free.board == 4 ? 69 : 4;
    const progen_program board = progen_make(77, o);
    EXPECT_EQ(board.board, o.board);
    EXPECT_EQ(board.region, free.region);
    EXPECT_EQ(board.phase, free.phase);
    const int header_board = (board.image[6] >> 4) | (board.image[7] & 0xF0);
    EXPECT_EQ(header_board, o.board);
    o = progen_options{};
    o.region = 1;
    o.phase = 4;
    const progen_program pal = progen_make(77, o);
    EXPECT_EQ(pal.region, 1);
    EXPECT_EQ(pal.phase, 4);
    EXPECT_EQ(pal.image[12] & 3, 1) << "NES 2.0 timing byte";

    const progen_options bad[] = {{7, -1, -1}, {-1, 2, -1}, {-1, 0, 4}, {-1, 1, 5}};
    for (const progen_options &b : bad) EXPECT_ANY_THROW(progen_make(1, b));
}

// The code reachable from the vectors, and from every bank entry the fixed
// bank calls, followed through branches (both ways), jumps, calls and BRK
// (which skips its padding byte): no JAM, no instruction starting inside
// another.
struct walk {
    std::vector<int> start;  // per byte: 1 an instruction starts, 2 inside one
    std::set<uint16_t> bank_entries;
    std::string error;
};

static std::string where(const char *what, uint16_t pc) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s at $%04X", what, pc);
    return buf;
}

static void follow(const uint8_t *bank, uint16_t origin, uint16_t entry, walk &w) {
    std::vector<uint16_t> todo{entry};
    while (!todo.empty() && w.error.empty()) {
        uint16_t pc = todo.back();
        todo.pop_back();
        for (;;) {
            if (pc < origin || pc - origin >= 0x2000) break;  // another bank, RAM: walked elsewhere
            const unsigned at = pc - origin;
            if (w.start[at] == 1) break;
            if (w.start[at] == 2) {
                w.error = where("an instruction starts inside another", pc);
                return;
            }
            const uint8_t op = bank[at];
            if (asm_is_jam(op)) {
                w.error = where("JAM reachable", pc);
                return;
            }
            const int len = op == 0x00 ? 2 : asm_length(op);
            w.start[at] = 1;
            for (int i = 1; i < len && at + i < 0x2000; i++) w.start[at + i] = 2;
            const uint16_t operand = uint16_t(bank[(at + 1) & 0x1FFF] | bank[(at + 2) & 0x1FFF] << 8);
            const uint16_t next = uint16_t(pc + len);
            if (op == 0x60 || op == 0x40) break;  // RTS, RTI
            if (op == 0x6C) {
                w.error = where("indirect jump", pc);
                return;
            }
            if (op == 0x4C) {
                pc = operand;
                continue;
            }
            if (op == 0x20) {
                if (operand >= 0x6000 && operand < 0xE000) w.bank_entries.insert(operand & 0x1FFF);
                todo.push_back(operand);
            } else if (ASM_OPS[op].mode == AM_REL) {
                todo.push_back(uint16_t(next + int8_t(bank[(at + 1) & 0x1FFF])));
            }
            pc = next;
        }
    }
}

// The fixed bank's walked code of a program, with its instruction starts.
static walk walk_fixed(const progen_program &p, const uint8_t **top) {
    const size_t banks = (p.image[4] * 16384u) / 8192u;
    *top = p.image.data() + 16 + (banks - 1) * 0x2000;
    walk fixed{std::vector<int>(0x2000, 0), {}, {}};
    for (int v = 0; v < 3; v++) follow(*top, 0xE000, uint16_t((*top)[0x1FFA + 2 * v] | (*top)[0x1FFB + 2 * v] << 8), fixed);
    return fixed;
}

// The data reads a mod may change (diff_mods) are code in no bank either.
TEST(Progen, ReachableCodeIsWholeInstructionsWithoutJam) {
    size_t data_reads = 0;
    for (uint64_t seed = 0; seed < 100; seed++) {
        const progen_program p = progen_make(seed);
        const size_t banks = (p.image[4] * 16384u) / 8192u;
        const uint8_t *prg = p.image.data() + 16;
        const uint8_t *top;
        const walk fixed = walk_fixed(p, &top);
        ASSERT_EQ(fixed.error, "") << p.summary;
        for (const uint16_t a : p.data_reads) ASSERT_TRUE(a >= 0x8000 && a < 0xE000) << p.summary;
        data_reads += p.data_reads.size();
        // Whatever bank a window shows, a routine starts at each entry.
        for (size_t b = 0; b + 1 < banks; b++) {
            walk w{std::vector<int>(0x2000, 0), {}, {}};
            for (uint16_t e : fixed.bank_entries) follow(prg + b * 0x2000, 0x8000, uint16_t(0x8000 + e), w);
            ASSERT_EQ(w.error, "") << p.summary << " bank " << b;
            for (const uint16_t a : p.data_reads)
                EXPECT_EQ(w.start[a & 0x1FFF], 0) << p.summary << " bank " << b << " reads code at " << a;
        }
    }
    EXPECT_GT(data_reads, 1000u);
}

TEST(Progen, LatchWritesKeepTheirBankThroughBusConflicts) {
    // UxROM and CNROM: the code reaches the board only by immediate stores
    // (no read-modify-write); with bus conflicts (submapper 2) each goes to
    // a fixed-bank byte whose bits the value holds, so the latch, the AND
    // of both, gets that byte.
    int conflicting = 0;
    for (uint64_t seed = 0; seed < 40; seed++) {
        progen_options o;
        o.board = seed % 2 ? 3 : 2;
        const progen_program p = progen_make(seed, o);
        const bool conflicts = (p.image[8] >> 4) == 2;
        conflicting += conflicts;
        const uint8_t *top;
        const walk fixed = walk_fixed(p, &top);
        ASSERT_EQ(fixed.error, "") << p.summary;
        int writes = 0;
        for (unsigned at = 1; at + 2 < 0x2000; at++) {
            const uint8_t op = top[at];
            if (fixed.start[at] != 1 || ASM_OPS[op].mode != AM_ABS) continue;
            const uint16_t target = uint16_t(top[at + 1] | top[at + 2] << 8);
            const asm_kind kind = asm_kind_of(op);
            if (target < 0x8000 || kind == AK_READ || kind == AK_NONE) continue;
            ASSERT_NE(kind, AK_RMW) << p.summary << where(": read-modify-write", uint16_t(0xE000 + at));
            unsigned load = at - 1;
            while (fixed.start[load] != 1) load--;
            const uint8_t expected_load = op == 0x8D ? 0xA9 : op == 0x8E ? 0xA2 : op == 0x8C ? 0xA0 : 0;
            ASSERT_EQ(top[load], expected_load) << p.summary << where(": store of no immediate", uint16_t(0xE000 + at));
            writes++;
            if (!conflicts) continue;
            ASSERT_GE(target, 0xE000) << p.summary << where(": store outside the fixed bank", uint16_t(0xE000 + at));
            const uint8_t value = top[load + 1], rom = top[target - 0xE000];
            EXPECT_EQ(value & rom, rom) << p.summary << where(": the latch gets another byte", uint16_t(0xE000 + at));
        }
        EXPECT_GT(writes, 0) << p.summary;
    }
    EXPECT_GT(conflicting, 0);
}

// Where MMC1 programs have the work-RAM lines follow the picture: counts of
// samples in and out of that state.
static int a12_samples[2];

static void sample_a12() { a12_samples[mmc1_a12_reaches_cpu() ? 1 : 0]++; }

// The observer stop installed for a scope, whatever way it is left.
struct a12_observer {
    a12_observer() { cyc_run_observer = sample_a12; }
    ~a12_observer() {
        hw_observe_line = -1;
        cyc_run_observer = nullptr;
    }
};

TEST(Progen, Mmc1ProgramsKeepTheCodeBankAndMoveTheWorkRamLines) {
    // The control register keeps PRG mode 3 (the code's bank at $C000-$FFFF)
    // through serial writes, resets and read-modify-writes. With CHR RAM the
    // programs hand the picture unit's A12 to the work-RAM enable and take
    // it back (sampled at a line that moves from frame to frame, and at the
    // frame's end); with CHR ROM it never reaches the work RAM.
    constexpr int PROGRAMS = 8, FRAMES = 60;
    int chr_ram = 0, crossing = 0;
    const a12_observer observer;
    for (uint64_t seed = 0; seed < PROGRAMS; seed++) {
        progen_options o;
        o.board = 1;
        o.region = 0;
        const progen_program p = progen_make(3000 + seed, o);
        runner_image_info info;
        ASSERT_TRUE(runner_load(p.image.data(), p.image.size(), &info)) << p.summary;
        runner_reset(p.region, 0, p.phase);
        a12_samples[0] = a12_samples[1] = 0;
        for (int f = 0; f < FRAMES; f++) {
            hw_observe_line = (f * 53) % 240;
            runner_frame(0, nullptr);
            sample_a12();
            ASSERT_FALSE(cpu.jammed) << p.summary << ": frame " << f;
            ASSERT_EQ(hw_cart.ctrl & 0x0C, 0x0C) << p.summary << ": frame " << f;
        }
        if (!info.chr_ram) {
            EXPECT_EQ(a12_samples[1], 0) << p.summary;
            continue;
        }
        chr_ram++;
        crossing += a12_samples[0] > 0 && a12_samples[1] > 0;
    }
    EXPECT_GT(chr_ram, 0);
    EXPECT_GT(crossing, 0);
}

TEST(Progen, ListingShowsTheImageBytes) {
    // Every instruction line of the fixed bank, "ADDR  B1 B2 B3  TEXT",
    // holds the bytes the image has at that address.
    for (uint64_t seed : {3ull, 40ull, 0xC0FFEEull}) {
        const progen_program p = progen_make(seed);
        const size_t banks = (p.image[4] * 16384u) / 8192u;
        const uint8_t *top = p.image.data() + 16 + (banks - 1) * 0x2000;
        size_t pos = p.listing.find("; fixed bank");
        ASSERT_NE(pos, std::string::npos);
        const size_t end = p.listing.find("\n; ", pos + 1);
        int lines = 0;
        while (pos < end) {
            const size_t eol = p.listing.find('\n', pos);
            const std::string line = p.listing.substr(pos, eol - pos);
            pos = eol + 1;
            // Columns: address, then up to three bytes of "XX ".
            unsigned addr;
            if (line.size() < 16 || line.find(".byte") != std::string::npos || line[6] == ';' ||
                std::sscanf(line.c_str(), "%4X", &addr) != 1)
                continue;
            for (int i = 0; i < 3 && line[6 + 3 * i] != ' '; i++) {
                unsigned b;
                ASSERT_EQ(std::sscanf(line.c_str() + 6 + 3 * i, "%2X", &b), 1) << line;
                ASSERT_EQ(top[addr - 0xE000 + i], b) << line;
            }
            lines++;
        }
        EXPECT_GT(lines, 500) << p.summary;
    }
}

TEST(Progen, ProgramsRunAliveAndReachTheirFeatures) {
    // A seed on every board, region and phase from the seed.
    constexpr int FRAMES = 36, LAST = 12;
    struct marker {
        uint16_t addr;
        const char *name;
        int programs;
    };
    marker markers[] = {{PROGEN_NMI, "NMI", 0},           {PROGEN_IRQ, "IRQ", 0},
                        {PROGEN_BRK, "BRK", 0},           {PROGEN_FRAME_IRQ, "frame IRQ", 0},
                        {PROGEN_DMC_IRQ, "DMC IRQ", 0},   {PROGEN_BOARD_IRQ, "board IRQ", 0},
                        {PROGEN_SPRITE0, "sprite-0 hit", 0}, {PROGEN_OVERFLOW, "sprite overflow", 0},
                        {PROGEN_OAM_DMA, "OAM DMA", 0},   {PROGEN_DMC_DMA, "DMC DMA", 0},
                        {PROGEN_BANK_CALLS, "bank calls", 0}, {PROGEN_RAM_CALLS, "RAM calls", 0}};
    const std::vector<int> &boards = progen_boards();
    for (size_t i = 0; i < boards.size(); i++) {
        progen_options o;
        o.board = boards[i % boards.size()];
        const progen_program p = progen_make(1000 + i, o);
        runner_image_info info;
        char why[256] = "";
        ASSERT_TRUE(runner_load(p.image.data(), p.image.size(), &info, why, sizeof why)) << p.summary << ": " << why;
        EXPECT_EQ(info.mapper, o.board);
        runner_reset(p.region, 0, p.phase);
        uint8_t beat = 0;
        for (int f = 0; f < FRAMES; f++) {
            runner_frame(0, nullptr);
            ASSERT_FALSE(cpu.jammed) << p.summary << ": frame " << f;
            // S is $FF at the top level: calls and interrupts take a few
            // bytes, only a stack window moves it further.
            const uint8_t *ram = cyc_cpu_ram();
            ASSERT_TRUE(cpu.s >= 0xC0 || ram[PROGEN_SAVED_S] != 0) << p.summary << ": S $" << std::hex << int(cpu.s);
            if (f == FRAMES - LAST) beat = ram[PROGEN_HEARTBEAT];
        }
        const uint8_t *ram = cyc_cpu_ram();
        EXPECT_NE(ram[PROGEN_HEARTBEAT], beat) << p.summary << ": no main-loop round in the last frames";
        for (marker &m : markers) m.programs += ram[m.addr] != 0;
    }
    for (const marker &m : markers) EXPECT_GT(m.programs, 0) << m.name << " seen in no program";
}
