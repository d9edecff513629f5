// Random data operations: reads, stores and read-modify-writes in every
// addressing mode across RAM, its mirrors, work RAM, PRG ROM, open bus and
// I/O, official and unofficial, with stores kept off the generator's own
// memory; and register-only operations.
#include <string>

#include "tools/progen/progen_gen.h"

namespace {
// A mnemonic name with its unofficial flag; the flag steers pick_mnemonic's bias and decides
// whether F_UNOFFICIAL is recorded.
struct mnemonic {
    const char *name;
    bool unofficial;
};
// Not every mnemonic has every addressing mode; opcode_for returns -1 for a missing one, and the
// callers then retry or fall back.
const mnemonic READS[] = {{"LDA", false}, {"LDX", false}, {"LDY", false}, {"ORA", false}, {"AND", false},
                          {"EOR", false}, {"ADC", false}, {"SBC", false}, {"CMP", false}, {"CPX", false},
                          {"CPY", false}, {"BIT", false}, {"LAX", true},  {"NOP", true}};
const mnemonic STORES[] = {{"STA", false}, {"STX", false}, {"STY", false}, {"SAX", true}};
const mnemonic RMWS[] = {{"ASL", false}, {"LSR", false}, {"ROL", false}, {"ROR", false},
                         {"INC", false}, {"DEC", false}, {"SLO", true},  {"RLA", true},
                         {"SRE", true},  {"RRA", true},  {"DCP", true},  {"ISC", true}};
// Each weight table of eight entries below lines up with this order, one weight per mode.
const asm_mode MEM_MODES[8] = {AM_ZP, AM_ZPX, AM_ZPY, AM_ABS, AM_ABX, AM_ABY, AM_IZX, AM_IZY};
}  // namespace

// An opcode of the mnemonic in the mode that changes no locked register;
// -1 where there is none.
static int opcode_for(gen &g, const char *name, asm_mode mode) {
    // Some mnemonic-and-mode pairs map to several opcodes. The first is used unless a one-in-three
    // draw picks any of them at random.
    const std::vector<uint8_t> ops = asm_opcodes(name, mode);
    if (ops.empty()) return -1;
    uint8_t op = ops[0];
    if (ops.size() > 1 && g.rng.chance(1, 3)) op = ops[g.rng.below(uint32_t(ops.size()))];
    // An opcode whose written registers include a locked A, X or Y is refused outright; no other
    // variant is tried.
    if (asm_writes(op) & g.locked & (REG_A | REG_X | REG_Y)) return -1;
    return op;
}

// Draws an entry, then makes a separate draw that is unofficial with chance unofficial_in_8/8, and
// loops until the two agree. The real share therefore depends on the list. For READS with 2:
// unofficial is 2/14·2/8 against official 12/14·6/8, so about 4 in 76, roughly 5%. The loop ends
// only because each list holds both kinds.
template <size_t N>
static const mnemonic &pick_mnemonic(gen &g, const mnemonic (&list)[N], uint32_t unofficial_in_8) {
    for (;;) {
        const mnemonic &m = list[g.rng.below(N)];
        if (m.unofficial != (g.rng.below(8) < unofficial_in_8)) continue;
        return m;
    }
}

// The weights sum to 17. They choose among internal RAM, its mirrors, the eight picture registers,
// their mirrors up to $3FFF, $4000-$401F, board or open-bus space, work RAM and PRG ROM.
uint16_t read_address(gen &g) {
    static const uint32_t w[8] = {4, 2, 2, 1, 2, 1, 2, 3};
    switch (g.rng.weighted(w, 8)) {
    case 0: return uint16_t(g.rng.below(0x800));
    case 1: g.feature(F_MIRRORS); return uint16_t(0x800 + g.rng.below(0x1800));
    case 2: return uint16_t(0x2000 + g.rng.below(8));
    case 3: g.feature(F_MIRRORS); return uint16_t(0x2008 + g.rng.below(0x1FF8));
    case 4: return uint16_t(0x4000 + g.rng.below(0x20));
    case 5: {
        g.feature(F_OPEN_BUS);
        // A zero from the board means it offers no address, so a random one in $4020-$5FFF is used
        // instead.
        const uint16_t hot = board_read_address(g);
        return hot ? hot : uint16_t(0x4020 + g.rng.below(0x1FE0));
    }
    case 6: g.feature(F_WRAM); return uint16_t(0x6000 + g.rng.below(0x2000));
    default: g.feature(F_PRG_READS); return uint16_t(0x8000 + g.rng.below(0x8000));
    }
}

// RAM and ROM only: reads that leave the machine as it is.
static uint16_t quiet_address(gen &g) {
    return g.rng.chance(1, 2) ? uint16_t(g.rng.below(0x800)) : uint16_t(0x8000 + g.rng.below(0x8000));
}

// A data range for a store; `wide` asks for 256 bytes or more (an index
// register of any value stays inside).
const mem_range &pick_range(gen &g, bool wide, bool open) {
    // With `wide`, ranges spanning fewer than 256 bytes get weight zero. `open` switches to the
    // board's open-bus write ranges.
    const std::vector<mem_range> &list = open ? g.board.open_writes : g.data_ranges;
    std::vector<uint32_t> w(list.size());
    for (size_t i = 0; i < list.size(); i++) {
        w[i] = (!wide || list[i].hi - list[i].lo >= 255) ? list[i].weight : 0;
    }
    const mem_range &r = list[g.rng.weighted(w.data(), w.size())];
    if (r.lo >= 0x800 && r.lo < 0x2000) g.feature(F_MIRRORS);
    if (r.lo >= 0x6000 && r.lo < 0x8000) g.feature(F_WRAM);
    if (open) g.feature(F_OPEN_BUS);
    return r;
}

uint16_t addr_in(gen &g, const mem_range &r, bool indexed) {
    // When indexed, the base stops 255 short of hi, so base plus any index byte stays inside the
    // range. For $0300-$07FF the base lies in $0300-$0700, and $0700+$FF is $07FF. This needs a
    // range of at least 256 bytes.
    const uint16_t hi = indexed ? uint16_t(r.hi - 255) : r.hi;
    return uint16_t(r.lo + g.rng.below(uint32_t(hi - r.lo + 1)));
}

static bool any_open(const gen &g) { return !g.board.open_writes.empty(); }

static void note_cross(gen &g, uint16_t base) {
    // A low byte of $C0 or more means most larger index values carry into the next page. The flag
    // marks the chance of a crossing, not a certain one.
    if ((base & 0xFF) >= 0xC0) g.feature(F_PAGE_CROSS);
}

// Loads an index register with a known value for a store that needs it.
static void load_index(gen &g, uint8_t reg, uint8_t value) { g.op(reg == REG_X ? OP_LDX_IMM : OP_LDY_IMM, value); }

// With `quiet`, absolute-mode operands come only from RAM and ROM. Up to 16 mode draws look for an
// opcode; if none fits, a register-only operation is emitted instead.
void emit_read(gen &g, bool quiet) {
    const mnemonic &m = pick_mnemonic(g, READS, 2);
    int opcode = -1;
    asm_mode mode = AM_ABS;
    for (int tries = 0; tries < 16 && opcode < 0; tries++) {
        static const uint32_t w[8] = {3, 2, 1, 4, 3, 3, 1, 2};
        mode = MEM_MODES[g.rng.weighted(w, 8)];
        opcode = opcode_for(g, m.name, mode);
    }
    if (opcode < 0) {
        emit_reg_op(g);
        return;
    }
    if (m.unofficial) g.feature(F_UNOFFICIAL);
    uint16_t operand;
    switch (mode) {
    case AM_ZP:
    case AM_ZPX:
    case AM_ZPY:
    case AM_IZX:
        // Zero-page and (zp,X) operands may be any byte, since indexing wraps inside page zero.
        operand = uint16_t(g.rng.below(0x100));
        break;
    case AM_IZY: {
        static const uint32_t w[3] = {5, 2, 3};
        switch (g.rng.weighted(w, 3)) {
        // Half the (zp),Y reads go through one of four read pointers, each two bytes apart. Others
        // go through write pointers, and the rest use arbitrary $40-$FF bytes as pointers.
        case 0: operand = uint16_t(zp::RPTR + 2 * g.rng.below(4)); break;
        case 1: operand = uint16_t(zp::WPTR + 2 * g.rng.below(4)); break;
        default: operand = uint16_t(0x40 + g.rng.below(0xC0)); break;
        }
        break;
    }
    default:
        operand = quiet ? quiet_address(g) : read_address(g);
        // Only the indexed absolute modes can cross a page, so only they are checked.
        if (mode != AM_ABS) note_cross(g, operand);
        break;
    }
    g.feature(F_MEMOPS);
    g.op(uint8_t(opcode), operand);
}

// The I/O registers a store may hit, by weight.
struct io_target {
    uint16_t addr;
    uint8_t weight;
};
// PPU registers carry heavier weights than sound and joypad ones. Every store here is counted as
// F_PPU_REGS, and those at $4000 and up also as F_APU.
static const io_target IO_STORES[] = {
    {0x2000, 2}, {0x2001, 3}, {0x2002, 1}, {0x2003, 2}, {0x2004, 2}, {0x2005, 3}, {0x2006, 3}, {0x2007, 3},
    {0x4000, 1}, {0x4001, 1}, {0x4002, 1}, {0x4003, 1}, {0x4004, 1}, {0x4005, 1}, {0x4006, 1}, {0x4007, 1},
    {0x4008, 1}, {0x400A, 1}, {0x400B, 1}, {0x400C, 1}, {0x400E, 1}, {0x400F, 1}, {0x4010, 1}, {0x4011, 1},
    {0x4012, 1}, {0x4013, 1}, {0x4014, 1}, {0x4015, 2}, {0x4016, 1}, {0x4017, 1}};
// Read-modify-writes on I/O: the register is written twice.
static const io_target IO_RMW[] = {{0x2000, 1}, {0x2001, 2}, {0x2003, 1}, {0x2004, 1}, {0x2005, 2},
                                   {0x2006, 2}, {0x2007, 3}, {0x4000, 1}, {0x4002, 1}, {0x4003, 1},
                                   {0x4008, 1}, {0x400C, 1}, {0x4011, 1}, {0x4014, 1}, {0x4015, 1},
                                   {0x4016, 1}, {0x4017, 1}};

template <size_t N>
static uint16_t pick_io(gen &g, const io_target (&list)[N]) {
    uint32_t w[N];
    for (size_t i = 0; i < N; i++) w[i] = list[i].weight;
    uint16_t addr = list[g.rng.weighted(w, N)].addr;
    // Only picture registers ($2000-$2007) are mirrored: 8·k is added for k from 1 upward. For
    // example, $2007 with k=$3FF gives $3FFF.
    if (addr < 0x2008 && g.rng.chance(1, 5)) {
        addr = uint16_t(addr + 8 * g.rng.range(1, 0x3FF));
        g.feature(F_MIRRORS);
    }
    return addr;
}

// The value a store to an I/O register gets: the control register keeps
// NMI on as the seed wants it, $4014 names a page.
static uint8_t io_value(gen &g, uint16_t addr) {
    // Any address in $2000-$3FFF is decoded by its low three bits, so mirrors of the control and
    // mask registers get the same treatment as $2000 and $2001.
    if (addr >= 0x2000 && addr < 0x4000) {
        switch (addr & 7) {
        case 0: return random_ctrl(g);
        case 1: return random_mask(g);
        default: return uint8_t(g.rng.below(256));
        }
    }
    if (addr == 0x4014) {
        static const uint8_t pages[] = {0x02, 0x02, 0x02, 0x00, 0x04, 0x05, 0x06, 0x07, 0x03, 0x01, 0x60, 0x7F, 0x80, 0xE0, 0xFF};
        g.feature(F_OAM_DMA);
        return pages[g.rng.below(sizeof pages)];
    }
    return uint8_t(g.rng.below(256));
}

// A store of a chosen value to an I/O register, directly or through an
// index register loaded just before.
static void emit_io_store(gen &g) {
    // The value is loaded into A first. The indexed forms use base addr−k with X or Y set to k,
    // and the 16-bit sum wraps back to addr. For instance, $2006 with k=$10 stores through
    // $1FF6,X. When `how` is 0 or 3, or the register is locked, a plain absolute store is used.
    const uint16_t addr = pick_io(g, IO_STORES);
    const uint8_t value = io_value(g, addr);
    g.op(OP_LDA_IMM, value);
    const int how = g.rng.range(0, 3);
    if (how == 1 && g.free(REG_X)) {
        const uint8_t k = uint8_t(g.rng.below(256));
        load_index(g, REG_X, k);
        g.op(OP_STA_ABX, uint16_t(addr - k));
    } else if (how == 2 && g.free(REG_Y)) {
        const uint8_t k = uint8_t(g.rng.below(256));
        load_index(g, REG_Y, k);
        g.op(OP_STA_ABY, uint16_t(addr - k));
    } else {
        g.op(OP_STA_ABS, addr);
    }
    g.feature(F_PPU_REGS);
    if (addr >= 0x4000) g.feature(F_APU);
}

// A store or read-modify-write into data memory: zero page above the
// reserved area, RAM and its mirrors, work RAM, or where nothing answers.
static void emit_data_write(gen &g, const char *name, bool unofficial) {
    // Weights pick zero page (3), data ranges (5) or open-bus ranges (1). The last is possible
    // only when the board lists open-bus writes.
    static const uint32_t cls_w[3] = {3, 5, 1};
    const uint32_t w[3] = {cls_w[0], cls_w[1], any_open(g) ? cls_w[2] : 0};
    const size_t cls = g.rng.weighted(w, 3);
    if (unofficial) g.feature(F_UNOFFICIAL);
    g.feature(F_MEMOPS);
    // Up to 24 mode draws. Modes without an opcode, or without a usable form for the chosen class,
    // try again.
    for (int tries = 0; tries < 24; tries++) {
        static const uint32_t mw[8] = {3, 2, 1, 4, 3, 2, 1, 2};
        const asm_mode mode = MEM_MODES[g.rng.weighted(mw, 8)];
        const int opcode = opcode_for(g, name, mode);
        if (opcode < 0) continue;
        const uint8_t op = uint8_t(opcode);
        if (cls == 0) {
            // Zero page: $40-$FF, indexed ones with the index loaded here.
            const uint8_t t = uint8_t(0x40 + g.rng.below(0xC0));
            if (mode == AM_ZP) {
                g.op(op, t);
                return;
            }
            if ((mode == AM_ZPX && g.free(REG_X)) || (mode == AM_ZPY && g.free(REG_Y))) {
                const uint8_t k = uint8_t(g.rng.below(256));
                load_index(g, mode == AM_ZPX ? REG_X : REG_Y, k);
                g.op(op, uint8_t(t - k));
                return;
            }
            continue;
        }
        const bool open = cls == 2;
        switch (mode) {
        case AM_ABS:
            g.op(op, addr_in(g, pick_range(g, false, open), false));
            return;
        case AM_ABX:
        case AM_ABY: {
            const uint8_t reg = mode == AM_ABX ? REG_X : REG_Y;
            // In one case out of three with the register free, the index is set here and the base
            // is shifted back by it. Otherwise the base sits 255 below the end of a wide range, so
            // whatever the register holds stays inside.
            if (g.free(reg) && g.rng.chance(1, 3)) {
                const uint8_t k = uint8_t(g.rng.below(256));
                // Below $0100 the base wraps past $FFFF and back.
                const uint16_t t = addr_in(g, pick_range(g, false, open), false);
                load_index(g, reg, k);
                note_cross(g, uint16_t(t - k));
                g.op(op, uint16_t(t - k));
                return;
            }
            const uint16_t base = addr_in(g, pick_range(g, true, open), true);
            note_cross(g, base);
            g.op(op, base);
            return;
        }
        case AM_IZY:
            // (zp),Y stores go only through the write pointers, which emit_retarget aims at data
            // ranges. They are skipped for open-bus targets.
            if (open) continue;
            g.op(op, uint16_t(zp::WPTR + 2 * g.rng.below(4)));
            return;
        case AM_IZX: {
            if (open || !g.free(REG_X)) continue;
            const uint8_t k = uint8_t(g.rng.below(256));
            load_index(g, REG_X, k);
            // The operand is the pointer slot minus X, so the wrapped sum selects a write-pointer
            // pair.
            g.op(op, uint8_t(zp::WPTR + 2 * g.rng.below(4) - k));
            return;
        }
        default:
            continue;
        }
    }
    // No form fitted: a plain absolute store.
    g.op(OP_STA_ABS, addr_in(g, pick_range(g, false, false), false));
}

static void emit_store(gen &g) {
    // One store in six goes to an I/O register. The rest use a mnemonic drawn with the 1-in-8
    // unofficial bias.
    if (g.rng.chance(1, 6)) {
        emit_io_store(g);
        return;
    }
    const mnemonic &m = pick_mnemonic(g, STORES, 1);
    emit_data_write(g, m.name, m.unofficial);
}

static void emit_rmw(gen &g) {
    const mnemonic *m = nullptr;
    // A read-modify-write qualifies only if it has an absolute opcode writing no locked register.
    // After 16 failures a store is emitted instead.
    for (int tries = 0; tries < 16; tries++) {
        const mnemonic &c = pick_mnemonic(g, RMWS, 2);
        const int op = opcode_for(g, c.name, AM_ABS);
        if (op >= 0) {
            m = &c;
            break;
        }
    }
    if (!m) {
        emit_store(g);
        return;
    }
    if (g.rng.chance(1, 6)) {
        // On I/O: the old value is written back before the new one.
        const uint16_t addr = pick_io(g, IO_RMW);
        // The opcode is looked up again, so the variant may differ from the one found by the
        // search.
        g.op(uint8_t(opcode_for(g, m->name, AM_ABS)), addr);
        g.feature(F_IO_RMW);
        if (addr == 0x4014) g.feature(F_OAM_DMA);
        if (m->unofficial) g.feature(F_UNOFFICIAL);
        return;
    }
    emit_data_write(g, m->name, m->unofficial);
}

void emit_reg_op(gen &g) {
    static const uint8_t implied[] = {0xAA, 0xA8, 0x8A, 0x98, 0xE8, 0xCA, 0xC8, 0x88, 0x18, 0x38, 0xB8, 0xEA,
                                      0x1A, 0x3A, 0x5A, 0x7A, 0xDA, 0xFA, 0x0A, 0x4A, 0x2A, 0x6A};
    static const uint8_t immediate[] = {0xA9, 0xA2, 0xA0, 0x09, 0x29, 0x49, 0x69, 0xE9, 0xC9, 0xE0, 0xC0,
                                        0x0B, 0x2B, 0x4B, 0x6B, 0xCB, 0xEB, 0x80, 0x82, 0x89, 0xC2, 0xE2};
    // The loop draws until an opcode writes no locked register. About 1 in 60 draws is a
    // decimal-flag instruction; the rest split evenly between implied and immediate opcodes.
    for (;;) {
        uint8_t op;
        if (g.rng.chance(1, 60)) {
            op = g.rng.chance(1, 2) ? 0xF8 : 0xD8;  // SED, CLD: the 2A03 adds in binary either way
        } else if (g.rng.chance(1, 2)) {
            op = implied[g.rng.below(sizeof implied)];
        } else {
            op = immediate[g.rng.below(sizeof immediate)];
        }
        if (asm_writes(op) & g.locked & (REG_A | REG_X | REG_Y)) continue;
        // Unofficial opcodes are recognised by their table name or by a fixed list of opcode
        // values.
        if (op != 0xEA && op != 0xE9 && (std::string(ASM_OPS[op].name) == "NOP" || op == 0xEB || op == 0x0B ||
                                         op == 0x2B || op == 0x4B || op == 0x6B || op == 0xCB))
            g.feature(F_UNOFFICIAL);
        // Two-byte opcodes get a random operand byte; one-byte ones get none.
        if (asm_length(op) == 2) {
            g.op(op, uint8_t(g.rng.below(256)));
        } else {
            g.op(op);
        }
        return;
    }
}

// Moves a write pointer to another stretch of data memory.
static void emit_retarget(gen &g) {
    // A wide range is used so the pointer, indexed by any Y, stays inside it. The low byte is
    // stored first and the high byte goes into the slot's second byte.
    const uint16_t base = addr_in(g, pick_range(g, true, false), true);
    const uint8_t slot = uint8_t(zp::WPTR + 2 * g.rng.below(4));
    g.store_imm(slot, uint8_t(base));
    g.store_imm(uint8_t(slot + 1), uint8_t(base >> 8));
}

void emit_ram_op(gen &g, bool keeps) {
    std::vector<const mem_range *> ram;
    // Only data ranges that end below $2000 are used: RAM and its mirrors. At least one such range
    // must exist.
    for (const mem_range &r : g.data_ranges)
        if (r.hi < 0x2000) ram.push_back(&r);
    const uint16_t addr = addr_in(g, *ram[g.rng.below(uint32_t(ram.size()))], false);
    static const char *const KEEPING[] = {"STA", "STX", "STY", "SAX", "INC", "DEC"};
    const char *name;
    // With `keeps`, only the six KEEPING mnemonics (stores, INC and DEC) can be chosen. Otherwise
    // a read, store or read-modify-write is drawn with equal odds.
    switch (keeps ? 3 : g.rng.below(3)) {
    case 0: name = pick_mnemonic(g, READS, 1).name; break;
    case 1: name = pick_mnemonic(g, STORES, 1).name; break;
    case 2: name = pick_mnemonic(g, RMWS, 2).name; break;
    default: name = KEEPING[g.rng.below(6)]; break;
    }
    // Addresses below $0100 use zero-page encoding, so the same byte is reached by the shorter
    // form.
    const int opcode = opcode_for(g, name, addr < 0x100 ? AM_ZP : AM_ABS);
    if (opcode < 0) {
        emit_reg_op(g);
        return;
    }
    if (addr >= 0x800) g.feature(F_MIRRORS);
    g.feature(F_MEMOPS);
    g.op(uint8_t(opcode), addr);
}

void emit_memop(gen &g) {
    // The weights sum to 102: reads 45, stores 25, read-modify-writes 18, register operations 12,
    // and pointer retargets 2.
    static const uint32_t w[5] = {45, 25, 18, 12, 2};
    switch (g.rng.weighted(w, 5)) {
    case 0: emit_read(g, false); break;
    case 1: emit_store(g); break;
    case 2: emit_rmw(g); break;
    case 3: emit_reg_op(g); break;
    default: emit_retarget(g); break;
    }
}

