// A generated program from a seed: the board, region and phase, the
// flavour that weights its blocks, the reset routine, the NMI and IRQ
// handlers, the routines, the main loop, and the iNES image with its
// summary and listing.
#include "tools/progen/progen.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/progen/progen_gen.h"

// Indexed by feature number. The summary prints the names of the set features in this order.
const char *const FEATURE_NAMES[F_COUNT] = {
    "memops", "unofficial", "io-rmw", "page-cross", "reg-loops", "quiet-loops", "ram-loops", "jmp-loops",
    "call-loops", "calls", "delays", "sh-ops", "stack-wrap", "tas", "iflag", "plp", "rti", "brk",
    "nmi-toggle", "frame-irq", "dmc-irq", "dmc-dma", "board-irq", "oam-dma", "oam-odd-page", "bank-calls",
    "bank-reads", "chr-banks", "ram-code", "smc", "ppu-regs", "ppu-vblank", "ppu-mid-line", "sprite0",
    "sprites-8x16", "vram", "apu", "frame-edge", "exp-sound", "mirroring", "board-extra", "wram",
    "open-bus", "mirrors", "prg-reads"};

namespace {

// emit appends one block to the section at g.a. weight is the base that choose_weights scales.
// Blocks with waits set are limited to a few per main-loop round.
struct block_def {
    const char *name;
    void (*emit)(gen &);
    uint32_t weight;
    bool waits;  // may wait up to a frame or two
};

// Indexed by the B_ constants. The weights and the flavour boost lists also use those numbers, so
// the order here must match them.
const block_def BLOCKS[B_COUNT] = {
    {"memops", block_memops, 10, false},       {"reg-loop", block_reg_loop, 8, false},
    {"ram-loop", block_ram_loop, 5, false},    {"call", block_call, 5, false},
    {"bank-call", block_bank_call, 4, false},  {"bank-read", block_bank_read, 3, false},
    {"ram-call", block_ram_call, 3, false},    {"stack", block_stack, 2, false},
    {"iflag", block_iflag, 3, false},          {"brk", block_brk, 2, false},
    {"sh-ops", block_sh_ops, 1, false},        {"ppu-now", block_ppu_now, 4, false},
    {"ppu-vblank", block_ppu_vblank, 2, true}, {"sprite0", block_sprite0, 2, true},
    {"oam", block_oam, 2, false},              {"vram", block_vram, 2, false},
    {"chr", block_chr, 3, false},              {"mirror", block_mirror, 1, false},
    {"apu", block_apu, 3, false},              {"frame-edge", block_frame_edge, 1, true},
    {"dmc", block_dmc, 2, false},              {"exp-sound", block_exp_sound, 2, false},
    {"board-irq", block_board_irq, 3, false},  {"frame-irq", block_frame_irq, 2, false},
    {"nmi-toggle", block_nmi_toggle, 1, false}, {"board-extra", block_board_extra, 2, false},
};

struct flavour_def {
    const char *name;
    std::vector<int> boost;
};

// One flavour is drawn for each program. Each block it names has its weight multiplied by four.
const flavour_def FLAVOURS[] = {
    {"balanced", {}},
    {"loop-dense", {B_REG_LOOP, B_RAM_LOOP, B_CALL, B_RAM_CALL}},
    {"picture-dense", {B_PPU_NOW, B_PPU_VBLANK, B_SPRITE0, B_OAM, B_VRAM, B_CHR, B_NMI_TOGGLE}},
    {"audio-dense", {B_APU, B_FRAME_EDGE, B_DMC, B_EXP_SOUND, B_FRAME_IRQ}},
    {"irq-dense", {B_BOARD_IRQ, B_FRAME_IRQ, B_DMC, B_IFLAG, B_BRK, B_NMI_TOGGLE}},
    {"bank-dense", {B_BANK_CALL, B_BANK_READ, B_CHR, B_RAM_CALL, B_MIRROR, B_BOARD_EXTRA}},
    {"stack-dense", {B_STACK, B_IFLAG, B_BRK, B_SH_OPS, B_CALL}},
    {"memory-dense", {B_MEMOPS, B_SH_OPS, B_RAM_CALL, B_BANK_READ}},
};

// The cycles of work one main-loop round aims at (about a frame and a
// half, waits not counted: a round waits for the picture once at most,
// twice in the picture-dense flavour) and a block's share of them at most.
constexpr uint64_t ROUND_BUDGET_MIN = 30000, ROUND_BUDGET_MAX = 60000;
// A single block whose cost exceeds this is rolled back by emit_main, even when the round's budget
// still has room.
constexpr uint64_t BLOCK_CAP = 16000;

// Where the main loop stops: the last bytes of the fixed bank hold the
// closing JMP and the vectors.
constexpr uint16_t CODE_END = 0xFFF7;

// Each weight is the base times a factor from rng.range(1, 3), then times four if the flavour
// boosts that block. For example, memops with base 10 and factor 2 in memory-dense gets 10 × 2 × 4
// = 80. Blocks that need a board IRQ or expansion sound get weight zero on boards without them, so
// they are never drawn.
void choose_weights(gen &g, const flavour_def &f) {
    for (int k = 0; k < B_COUNT; k++) {
        uint32_t w = BLOCKS[k].weight * uint32_t(g.rng.range(1, 3));
        for (int b : f.boost)
            if (b == k) w *= 4;
        g.weights[k] = w;
    }
    if (!g.board.has_irq) g.weights[B_BOARD_IRQ] = 0;
    if (!g.board.has_sound) g.weights[B_EXP_SOUND] = 0;
}

// The entries at $0800, $1000 and $1800 reach the same 2 KB of RAM through its mirrors. Work RAM
// at $6000 is added only when the board allows it, and board 5 adds $5C00-$5FFF.
void data_ranges(gen &g) {
    g.data_ranges = {{0x0040, 0x00FF, 2}, {0x0400, 0x07FF, 6}, {0x0840, 0x08FF, 1}, {0x0C00, 0x0FFF, 1},
                     {0x1040, 0x10FF, 1}, {0x1400, 0x17FF, 1}, {0x1840, 0x18FF, 1}, {0x1C00, 0x1FFF, 1}};
    if (g.board.wram_data) g.data_ranges.push_back({0x6000, 0x7FFF, 4});
    if (g.board.number == 5) g.data_ranges.push_back({0x5C00, 0x5FFF, 1});  // ExRAM
}

// A bounded wait for the vblank flag with NMI off (the reset's waits).
void reset_vblank_wait(gen &g) {
    // X starts at 0, so the first DEX wraps it to 255. Each Y step therefore gives 256 polls, and
    // Y = 13 gives 3,328 polls. BIT copies bit 7 of $2002 (the vblank flag) into N, and BMI leaves
    // as soon as it is set. Each poll takes about 11 cycles, so the routine gives up after roughly
    // 36,000 cycles and falls through without a vblank.
    const int got = g.label(), head = g.label();
    g.op(OP_LDX_IMM, 0);
    g.op(OP_LDY_IMM, 13);
    g.bind(head);
    g.op(OP_BIT_ABS, 0x2002);
    g.op_label(OP_BMI, got);
    g.op(OP_DEX);
    g.op_label(OP_BNE, head);
    g.op(OP_DEY);
    g.op_label(OP_BNE, head);
    g.bind(got);
}

// Each flag switches one optional part of the NMI handler on.
struct nmi_options {
    bool status, oam, scroll, ctrl, mask, sweep, patch, split;
};

// The order matters. Interrupts and decimal mode go off first, and the stack pointer is set to
// $01FF. NMI and rendering are turned off, then the DMC IRQ, then the sound channels, and $4017 =
// $40 inhibits the frame IRQ. Reading $2002 once before the wait clears a stale vblank flag, so
// the wait sees a fresh one.
void emit_reset(gen &g, int ram_image, uint32_t ram_size, bool frame_irq) {
    g.note("reset");
    g.op(OP_SEI);
    g.op(OP_CLD);
    g.op(OP_LDX_IMM, 0xFF);
    g.op(OP_TXS);
    g.op(OP_LDA_IMM, 0);
    g.op(OP_STA_ABS, 0x2000);
    g.op(OP_STA_ABS, 0x2001);
    g.op(OP_STA_ABS, 0x4010);
    g.op(OP_STA_ABS, 0x4015);
    g.store_imm(0x4017, 0x40);
    g.op(OP_BIT_ABS, 0x2002);
    reset_vblank_wait(g);

    g.note("RAM: cleared, then a pattern in the data pages");
    g.op(OP_LDA_IMM, 0);
    g.op(OP_TAX);
    // X runs from 0 through 255 and wraps back to 0, ending the loop after 256 stores to each
    // page. Page 0 uses STA zp,X, which stays inside the zero page.
    int l = g.a->here();
    for (uint16_t page = 0; page < 0x800; page += 0x100) {
        if (page == 0) {
            g.op(OP_STA_ZPX, 0x00);
        } else {
            g.op(OP_STA_ABX, page);
        }
    }
    g.op(OP_INX);
    g.op_label(OP_BNE, l);
    // Only X = $40 to $FF is filled, on pages $0400-$0700 and in the zero page. That matches the
    // data ranges $0040-$00FF and $0400-$07FF. A moves on by a random constant after each store,
    // with the carry of the previous ADC added in.
    g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
    g.op(OP_LDX_IMM, 0x40);
    l = g.a->here();
    for (uint16_t page = 0x400; page < 0x800; page += 0x100) {
        g.op(OP_STA_ABX, page);
        g.op(OP_ADC_IMM, uint8_t(g.rng.below(256)));
    }
    // STA $0000,X writes zero-page bytes $40 to $FF.
    g.op(OP_STA_ABX, 0x0000);
    g.op(OP_INX);
    g.op_label(OP_BNE, l);
    // The second wait follows the RAM fill, so board_init starts just after a vblank.
    reset_vblank_wait(g);

    board_init(g);

    g.note("routines into RAM");
    // Copies the RAM routines from their image in ROM to RAM_CODE. The label operand is fixed up
    // once ram_image is bound. The size is compared as a byte, so a size of 256 becomes 0, and the
    // loop then ends when X wraps after all 256 bytes.
    g.op(OP_LDX_IMM, 0);
    l = g.a->here();
    g.a->ins_label(OP_LDA_ABX, ram_image);
    g.op(OP_STA_ABX, RAM_CODE);
    g.op(OP_INX);
    g.op(OP_CPX_IMM, uint8_t(ram_size));
    g.op_label(OP_BNE, l);

    g.note("pointers and shadows");
    // Four write pointers and four read pointers are stored as little-endian pairs. Only ranges
    // spanning at least 256 bytes qualify; $0400-$07FF always does, so wide is never empty. A base
    // is drawn so that base + 255 stays inside its range: in $0400-$07FF the base falls in
    // $0400-$0700.
    for (int i = 0; i < 4; i++) {
        // Write pointers: a base with 256 bytes of data memory after it.
        std::vector<const mem_range *> wide;
        for (const mem_range &r : g.data_ranges)
            if (r.hi - r.lo >= 255) wide.push_back(&r);
        const mem_range &r = *wide[g.rng.below(uint32_t(wide.size()))];
        const uint16_t base = uint16_t(r.lo + g.rng.below(uint32_t(r.hi - 255 - r.lo + 1)));
        g.store_imm(uint8_t(zp::WPTR + 2 * i), uint8_t(base));
        g.store_imm(uint8_t(zp::WPTR + 2 * i + 1), uint8_t(base >> 8));
        const uint16_t any = read_address(g);
        g.store_imm(uint8_t(zp::RPTR + 2 * i), uint8_t(any));
        g.store_imm(uint8_t(zp::RPTR + 2 * i + 1), uint8_t(any >> 8));
    }
    g.store_imm(zp::SHADOW_2000, g.ctrl);
    g.store_imm(zp::SHADOW_2001, g.mask);
    g.store_imm(zp::SCROLL_X, uint8_t(g.rng.below(256)));
    g.store_imm(zp::SCROLL_Y, uint8_t(g.rng.below(240)));

    emit_ppu_init(g);
    emit_apu_init(g);

    g.note("sprites, picture on, interrupts");
    // Writing $02 to $4014 starts an OAM DMA from page $0200. This happens before the picture is
    // turned on.
    g.store_imm(0x4014, 0x02);
    g.store_imm(0x2000, g.ctrl);
    g.store_imm(0x2001, g.mask);
    // Writing 0 to $4017 clears the inhibit bit, so the frame IRQ can fire. The CPU takes it only
    // after the CLI below, when main_cli is set.
    if (frame_irq) g.store_imm(0x4017, 0x00);
    if (g.main_cli) g.op(OP_CLI);
}

// The 6502 cannot push X or Y directly, so they go through A. They come back in reverse order
// before RTI.
void emit_nmi(gen &g, const nmi_options &o) {
    g.note("NMI: A, X and Y kept on the stack");
    g.op(OP_PHA);
    g.op(OP_TXA);
    g.op(OP_PHA);
    g.op(OP_TYA);
    g.op(OP_PHA);
    g.op(OP_INC_ZP, PROGEN_NMI);
    if (o.status) {
        // In vblank $2002 still shows the hit and overflow of the frame drawn.
        g.op(OP_LDA_ABS, 0x2002);
        emit_mark_status(g);
    }
    if (o.oam) {
        g.store_imm(0x4014, 0x02);
        g.op(OP_INC_ZP, PROGEN_OAM_DMA);
        g.feature(F_OAM_DMA);
    }
    if (o.scroll) {
        g.op(OP_LDA_ZP, zp::SCROLL_X);
        g.op(OP_STA_ABS, 0x2005);
        g.op(OP_LDA_ZP, zp::SCROLL_Y);
        g.op(OP_STA_ABS, 0x2005);
    }
    if (o.ctrl) {
        g.op(OP_LDA_ZP, zp::SHADOW_2000);
        g.op(OP_STA_ABS, 0x2000);
    }
    if (o.mask) {
        g.op(OP_LDA_ZP, zp::SHADOW_2001);
        g.op(OP_STA_ABS, 0x2001);
    }
    if (o.sweep) g.op(OP_INC_ZP, zp::SCROLL_X);
    if (o.split) emit_handler_split(g, true);
    // Writes the frame count into the first RAM patch's address. Nothing is written when there are
    // no patches.
    if (o.patch && !g.ram_patches.empty()) {
        // A RAM countdown gets the frame count: its delay moves every frame.
        g.op(OP_LDA_ZP, PROGEN_NMI);
        g.op(OP_STA_ABS, g.ram_patches[0].addr);
        g.feature(F_SMC);
    }
    g.op(OP_PLA);
    g.op(OP_TAY);
    g.op(OP_PLA);
    g.op(OP_TAX);
    g.op(OP_PLA);
    g.op(OP_RTI);
}

// After the three pushes, S+1 holds Y, S+2 X, S+3 A and S+4 the P pushed by the interrupt. TSX
// followed by LDA $0104,X therefore reads that P.
void emit_irq(gen &g, bool split) {
    g.note("IRQ and BRK: A, X and Y kept; every source acknowledged either way");
    g.op(OP_PHA);
    g.op(OP_TXA);
    g.op(OP_PHA);
    g.op(OP_TYA);
    g.op(OP_PHA);
    const int hw = g.label(), common = g.label();
    // The B bit of the pushed P tells BRK from IRQ (a stack window may put
    // the copy elsewhere: only the count is wrong then).
    g.op(OP_TSX);
    g.op(OP_LDA_ABX, 0x0104);
    g.op(OP_AND_IMM, 0x10);
    g.op_label(OP_BEQ, hw);
    g.op(OP_INC_ZP, PROGEN_BRK);
    g.op_label(OP_JMP, common);
    g.bind(hw);
    g.op(OP_INC_ZP, PROGEN_IRQ);
    g.bind(common);
    // Reading $4015 also clears the frame IRQ flag. Bit 6 is the frame IRQ and bit 7 the DMC IRQ.
    // STATUS keeps this single read, so both tests see it even though acknowledging clears the
    // live flag.
    g.op(OP_LDA_ABS, 0x4015);  // acknowledges the frame IRQ
    g.op(OP_STA_ZP, zp::STATUS);
    const int nf = g.label(), nd = g.label(), nb = g.label();
    g.op(OP_AND_IMM, 0x40);
    g.op_label(OP_BEQ, nf);
    g.op(OP_INC_ZP, PROGEN_FRAME_IRQ);
    g.bind(nf);
    g.op(OP_BIT_ZP, zp::STATUS);
    g.op_label(OP_BPL, nd);
    g.op(OP_INC_ZP, PROGEN_DMC_IRQ);
    // The DMC flag is cleared either by rewriting $4015 from its shadow, or by writing $4010 with
    // the IRQ enable bit 7 cleared and then restoring the shadow.
    if (g.dmc_ack_4015) {
        // The last enables again: clears the flag, restarts a finished sample.
        g.op(OP_LDA_ZP, zp::SHADOW_4015);
        g.op(OP_STA_ABS, 0x4015);
    } else {
        g.op(OP_LDA_ZP, zp::SHADOW_4010);
        g.op(OP_AND_IMM, 0x7F);
        g.op(OP_STA_ABS, 0x4010);
        g.op(OP_LDA_ZP, zp::SHADOW_4010);
        g.op(OP_STA_ABS, 0x4010);
    }
    g.bind(nd);
    // Neither audio source and not BRK: the board's.
    g.op(OP_TSX);
    g.op(OP_LDA_ABX, 0x0104);
    g.op(OP_AND_IMM, 0x10);
    g.op_label(OP_BNE, nb);
    g.op(OP_LDA_ZP, zp::STATUS);
    g.op(OP_AND_IMM, 0xC0);
    g.op_label(OP_BNE, nb);
    g.op(OP_INC_ZP, PROGEN_BOARD_IRQ);
    // A scanline counter's IRQ: a split where it lands.
    if (split) emit_handler_split(g, false);
    g.bind(nb);
    board_irq_ack(g);
    g.op(OP_PLA);
    g.op(OP_TAY);
    g.op(OP_PLA);
    g.op(OP_TAX);
    g.op(OP_PLA);
    g.op(OP_RTI);
}

// Builds the main loop as a try-and-rollback sequence of blocks. Before each block, the section
// mark, the cost and a copy of the feature flags are saved. Any block that pushes past CODE_END,
// overflows the section, spends more than BLOCK_CAP or lifts the running cost above the round
// budget is undone. Generation stops after max_blocks kept blocks or 60 failures. The closing JMP
// main makes the round repeat forever.
void emit_main(gen &g) {
    g.unit = UNIT_MAIN;
    g.locked = 0;
    g.depth = 0;
    g.mult = 1;
    g.cost = 0;
    const int main = g.label("main");
    g.bind(main);
    g.op(OP_INC_ZP, PROGEN_HEARTBEAT);
    if (g.rng.chance(1, 2)) {
        g.op(OP_LDA_ZP, zp::SHADOW_2000);
        g.op(OP_STA_ABS, 0x2000);
    }
    const int max_blocks = g.rng.range(60, 200);
    const uint64_t budget = uint64_t(g.rng.range(int(ROUND_BUDGET_MIN), int(ROUND_BUDGET_MAX)));
    const int max_waits = g.flavour == "picture-dense" ? 2 : 1;
    int blocks = 0, waits = 0, failures = 0;
    while (blocks < max_blocks && failures < 60) {
        uint32_t w[B_COUNT];
        // Once the round has its quota of waits, waiting blocks get weight zero and cannot be
        // drawn again.
        for (int k = 0; k < B_COUNT; k++) w[k] = (BLOCKS[k].waits && waits >= max_waits) ? 0 : g.weights[k];
        const int kind = int(g.rng.weighted(w, B_COUNT));
        const asm_section::mark_t m = g.a->mark();
        const uint64_t cost0 = g.cost;
        bool features[F_COUNT];
        std::copy(g.features, g.features + F_COUNT, features);
        g.note(std::string("block ") + std::to_string(blocks) + ": " + BLOCKS[kind].name);
        g.locked = 0;
        g.depth = 0;
        g.mult = 1;
        int skip = -1;
        // Mask 1 runs the block when the heartbeat is even (every second round), mask 3 every
        // fourth round and mask 7 every eighth. The picture-dense flavour leans toward mask 1. BEQ
        // only jumps over a JMP, because the block can lie beyond a branch's reach of -128 to +127
        // bytes.
        if (BLOCKS[kind].waits) {
            // Waits run every second, fourth or eighth round only: a round
            // that always waits locks to the frame and may spend most of it
            // there.
            static const uint8_t masks[3] = {1, 3, 7};
            const bool dense = g.flavour == "picture-dense";
            const uint32_t mw[3] = {dense ? 5u : 2u, dense ? 4u : 5u, dense ? 1u : 3u};
            const int run = g.label();
            skip = g.label();
            g.op(OP_LDA_ZP, PROGEN_HEARTBEAT);
            g.op(OP_AND_IMM, masks[g.rng.weighted(mw, 3)]);
            g.op_label(OP_BEQ, run);
            g.op_label(OP_JMP, skip);
            g.bind(run);
        }
        BLOCKS[kind].emit(g);
        if (skip >= 0) g.bind(skip);
        const uint64_t spent = g.cost - cost0;
        // Checked after emitting, because only the emitted bytes and cost show whether the block
        // fits.
        const bool too_big = g.a->pc() > CODE_END || g.a->overflowed();
        if (too_big || spent > BLOCK_CAP || g.cost > budget) {
            g.a->rollback(m);
            g.cost = cost0;
            std::copy(features, features + F_COUNT, g.features);
            failures++;
            continue;
        }
        blocks++;
        if (BLOCKS[kind].waits) waits++;
    }
    g.op_label(OP_JMP, main);
}

// Formats a value as lowercase hex with a 0x prefix for the summary.
std::string hex64(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)v);
    return buf;
}

}  // namespace

// The pick generator draws the board, the region and a raw phase number before any option is
// applied. Overriding one of them therefore leaves the other draws unchanged. The phase is the raw
// number modulo 4 on NTSC or 5 on PAL: a draw of 7 gives phase 3 on NTSC and phase 2 on PAL.
// Everything after that comes from g.rng in a fixed order, so reordering draws changes every later
// program.
progen_program progen_make(uint64_t seed, const progen_options &opt) {
    const std::vector<int> &boards = progen_boards();
    // The seed's own board, region and phase are drawn first, so holding
    // one of them leaves the others as the seed has them.
    progen_rng pick(seed ^ 0x5EED5EED5EED5EEDull);
    // On NTSC, boards without a CPU-cycle clock of their own let the picture
    // unit run behind the CPU, with the quiet cycles and counted loops that
    // come with it: the machine runs most of its fast paths there, so those
    // boards and NTSC get more of the programs.
    std::vector<uint32_t> w(boards.size());
    // Boards that let the picture lag the CPU weigh 5 and all others 1. With three boards of each
    // kind, a lagging board is drawn 15 times out of 18.
    for (size_t i = 0; i < boards.size(); i++) w[i] = board_lets_picture_lag(boards[i]) ? 5 : 1;
    int board = boards[pick.weighted(w.data(), w.size())];
    int region = pick.chance(1, 4) ? 1 : 0;
    const uint64_t phase_draw = pick.next();
    // A board outside progen_boards() throws invalid_argument, which nesgen reports with status 2.
    if (opt.board >= 0) {
        bool known = false;
        for (int b : boards) known |= b == opt.board;
        if (!known) throw std::invalid_argument("progen: board " + std::to_string(opt.board) + " is not one progen makes");
        board = opt.board;
    }
    if (opt.region >= 0) {
        if (opt.region > 1) throw std::invalid_argument("progen: region is 0 (NTSC) or 1 (PAL)");
        region = opt.region;
    }
    int phase = int(phase_draw % (region ? 5u : 4u));
    if (opt.phase >= 0) {
        if (opt.phase >= (region ? 5 : 4)) throw std::invalid_argument("progen: phase is 0-3 on NTSC, 0-4 on PAL");
        phase = opt.phase;
    }

    gen g(seed, region);
    g.board = board_make(g.rng, board);
    data_ranges(g);
    const flavour_def &flavour = FLAVOURS[g.rng.below(sizeof FLAVOURS / sizeof FLAVOURS[0])];
    g.flavour = flavour.name;
    choose_weights(g, flavour);
    const bool irq_dense = g.flavour == "irq-dense";
    g.main_cli = irq_dense || g.rng.chance(4, 5);
    g.nmi_on = g.rng.chance(9, 10);
    g.ctrl = 0;  // random_ctrl leans on the usual value's sprite size
    // Bit 7 of $2000 enables NMI, so it follows nmi_on whatever random_ctrl returned.
    g.ctrl = uint8_t((random_ctrl(g) & 0x7F) | (g.nmi_on ? 0x80 : 0));
    // Bits 3 and 4 of $2001 are always set, showing background and sprites. Bits 1 and 2 are
    // drawn.
    g.mask = uint8_t(0x18 | g.rng.below(4) << 1);
    g.dmc_ack_4015 = g.rng.chance(1, 2);
    const bool frame_irq = irq_dense ? g.rng.chance(2, 3) : g.rng.chance(1, 4);
    nmi_options nmi;
    nmi.status = g.rng.chance(1, 2);
    nmi.oam = g.rng.chance(2, 3);
    nmi.scroll = g.rng.chance(2, 3);
    nmi.ctrl = g.rng.chance(1, 2);
    nmi.mask = g.rng.chance(1, 3);
    nmi.sweep = g.rng.chance(1, 3);
    nmi.patch = g.rng.chance(1, 3);
    nmi.split = g.rng.chance(1, 4);
    const bool irq_split = g.board.has_irq && g.rng.chance(1, 2);
    if (frame_irq) g.feature(F_FRAME_IRQ);

    asm_section fixed(g.labels, "fixed bank $E000-$FFFF", 0xE000, 0x2000);
    asm_section ram(g.labels, "routines run from RAM (copied by the reset routine)", RAM_CODE, RAM_CODE_SIZE);
    std::string why;

    // Routines first, so every block can call them.
    g.a = &fixed;
    // RAM routines are resolved at once, because their finished bytes are copied into the fixed
    // bank as ram_image. An unbound label there throws logic_error.
    make_leaves(g);
    make_dec_helpers(g);
    g.a = &ram;
    make_ram_routines(g);
    if (!ram.resolve(&why)) throw std::logic_error("progen: " + why);
    g.a = &fixed;
    make_subs(g);

    // Routines of the switchable banks, the same entries in every bank.
    std::vector<std::unique_ptr<asm_section>> banks;
    // The last PRG bank is the fixed one, so only prg_banks - 1 sections are built. Slot k of bank
    // p starts at origin + k × $100 under the label bankP_k, padded with $EA. Without windows,
    // each bank sits at its own address: bank 2 starts at $C000. bank_costs records g.cost after
    // each routine.
    g.bank_costs.assign(g.board.prg_banks - 1, {});
    for (uint32_t p = 0; p + 1 < g.board.prg_banks; p++) {
        const uint16_t origin = g.board.windows.empty() ? uint16_t(0x8000 + p * 0x2000) : 0x8000;
        const std::string title = "bank " + std::to_string(p) +
                                  (g.board.windows.empty() ? "" : " (listed at $8000; runs in any window)");
        banks.push_back(std::make_unique<asm_section>(g.labels, title, origin, 0x2000));
        asm_section &s = *banks.back();
        g.a = &s;
        for (unsigned k = 0; k < g.bank_slots; k++) {
            s.pad_to(uint16_t(origin + k * 0x100), 0xEA);
            g.bind(g.label("bank" + std::to_string(p) + "_" + std::to_string(k)));
            make_bank_routine(g);
            g.bank_costs[p].push_back(uint32_t(g.cost));
        }
        s.pad_to(uint16_t(origin + g.bank_slots * 0x100), 0xEA);
        // Everything after the slots, up to the last 16 bytes, becomes random data. With 4 slots
        // that is $2000 - 16 - $400 = 7,152 bytes. The last 16 bytes all hold the bank's number.
        std::vector<uint8_t> fill(0x2000 - 16 - s.used());
        g.rng.fill(fill.data(), fill.size());
        s.data(fill.data(), fill.size(), "data");
        std::vector<uint8_t> id(16, uint8_t(p));
        s.data(id.data(), id.size(), "the bank's number", true);
    }

    g.a = &fixed;
    g.unit = UNIT_MAIN;
    make_tables(g);
    board_tables(g);
    // Bound just before the RAM image, this is the address the reset's copy loop reads.
    const int ram_image = g.label("ram_image");
    g.bind(ram_image);
    fixed.data(ram.bytes().data(), ram.bytes().size(), "image of the RAM routines (listed at $0300)");
    // main_l is bound only after both handlers, so the reset routine jumps over them into the main
    // loop.
    const int reset = g.label("reset"), nmi_l = g.label("nmi"), irq_l = g.label("irq");
    g.bind(reset);
    g.unit = UNIT_HANDLER;
    g.locked = 0;
    g.mult = 1;
    emit_reset(g, ram_image, ram.used(), frame_irq);
    const int main_l = g.label();
    g.op_label(OP_JMP, main_l);
    g.bind(nmi_l);
    emit_nmi(g, nmi);
    g.bind(irq_l);
    emit_irq(g, irq_split);
    g.bind(main_l);
    emit_main(g);
    // Code past $FFFA would run into the vectors. The gap is padded with $FF, then NMI, RESET and
    // IRQ go at $FFFA, $FFFC and $FFFE as little-endian words.
    if (fixed.pc() > 0xFFFA) throw std::logic_error("progen: the fixed bank overflowed");
    fixed.pad_to(0xFFFA, 0xFF);
    const uint16_t vec[3] = {g.labels.addr(nmi_l), g.labels.addr(reset), g.labels.addr(irq_l)};
    const uint8_t vectors[6] = {uint8_t(vec[0]), uint8_t(vec[0] >> 8), uint8_t(vec[1]),
                                uint8_t(vec[1] >> 8), uint8_t(vec[2]), uint8_t(vec[2] >> 8)};
    fixed.data(vectors, sizeof vectors, "vectors: NMI, RESET, IRQ", true);

    progen_program out;
    // Resolved only now, since fixed-bank code uses labels bound in the banks, and the bank code
    // may use fixed-bank labels.
    if (!fixed.resolve(&why)) throw std::logic_error("progen: " + why);
    for (auto &s : banks)
        if (!s->resolve(&why)) throw std::logic_error("progen: " + why);

    // Switchable banks come first and the fixed bank last, so it fills the top 8 KB of the PRG
    // data.
    std::vector<uint8_t> prg;
    for (auto &s : banks) prg.insert(prg.end(), s->bytes().begin(), s->bytes().end());
    const std::vector<uint8_t> &top = fixed.bytes();
    prg.insert(prg.end(), top.begin(), top.end());

    // The image is the header, then PRG, then CHR ROM. CHR ROM is left out when the board uses CHR
    // RAM.
    out.image = board_header(g.board, region);
    out.image.insert(out.image.end(), prg.begin(), prg.end());
    if (!g.board.chr_ram) {
        const std::vector<uint8_t> chr = make_chr(g);
        out.image.insert(out.image.end(), chr.begin(), chr.end());
    }
    out.board = board;
    out.region = region;
    out.phase = phase;
    // Every bank but the fixed one holds routines in its first slots and
    // data after them, up to its 16 bytes of number.
    for (const uint16_t a : g.rom_operands) {
        const uint16_t in_bank = a & 0x1FFF;
        if (a < 0xE000 && in_bank >= g.bank_slots * 0x100 && in_bank < 0x2000 - 16) out.data_reads.push_back(a);
    }
    std::sort(out.data_reads.begin(), out.data_reads.end());
    out.data_reads.erase(std::unique(out.data_reads.begin(), out.data_reads.end()), out.data_reads.end());
    for (const mem_range &r : g.data_ranges) out.data_ranges.push_back({r.lo, r.hi});

    // Example form: "seed 0x... board N (name, submapper S, CHR RAM) NTSC phase 2 flavour
    // balanced:" followed by each set feature's name.
    out.summary = "seed " + hex64(seed) + " board " + std::to_string(board) + " (" + board_name(g.board);
    if (g.board.submapper) out.summary += ", submapper " + std::to_string(g.board.submapper);
    out.summary += std::string(g.board.chr_ram ? ", CHR RAM" : "") + ") " + (region ? "PAL" : "NTSC") + " phase " +
                   std::to_string(phase) + " flavour " + g.flavour + ":";
    for (int f = 0; f < F_COUNT; f++)
        if (g.features[f]) out.summary += std::string(" ") + FEATURE_NAMES[f];

    // The listing opens with the summary and vectors as comment lines. The fixed bank, the RAM
    // routines and each switchable bank follow.
    out.listing = "; " + out.summary + "\n";
    char buf[96];
    std::snprintf(buf, sizeof buf, "; vectors: NMI $%04X  RESET $%04X  IRQ $%04X\n", vec[0], vec[1], vec[2]);
    out.listing += buf;
    out.listing += fixed.listing() + ram.listing();
    for (auto &s : banks) out.listing += s->listing();
    return out;
}
