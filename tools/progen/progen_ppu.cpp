// The picture side of generated programs: set-up of palette, nametables,
// patterns and sprites, and the blocks that write the picture registers
// now, after vblank, after a sprite-0 hit and in the middle of a line.
#include "tools/progen/progen_gen.h"

uint8_t random_ctrl(gen &g) {
    uint8_t v = uint8_t(g.rng.below(4));
    if (g.rng.chance(1, 4)) v |= 0x04;
    v |= uint8_t(g.rng.below(4) << 3);  // sprite and background pattern tables
    const bool tall = (g.ctrl & 0x20) ? !g.rng.chance(1, 6) : g.rng.chance(1, 8);
    if (tall) {
        v |= 0x20;
        g.feature(F_SPRITES_8X16);
    }
    const bool nmi = g.nmi_on ? !g.rng.chance(1, 10) : g.rng.chance(1, 4);
    if (nmi) v |= 0x80;
    return v;
}

uint8_t random_mask(gen &g) {
    if (g.rng.chance(1, 10)) return uint8_t(g.rng.below(256) & 0xF7);  // rendering partly or wholly off
    uint8_t v = uint8_t(0x18 | g.rng.below(4) << 1);
    if (g.rng.chance(1, 5)) v |= uint8_t(g.rng.below(8) << 5);
    if (g.rng.chance(1, 20)) v |= 1;
    return v;
}

// A picture register, sometimes through one of its mirrors up to $3FFF.
static uint16_t ppu_reg(gen &g, int r) {
    if (g.rng.chance(1, 5)) {
        g.feature(F_MIRRORS);
        return uint16_t(0x2000 + 8 * g.rng.range(1, 0x3FF) + r);
    }
    return uint16_t(0x2000 + r);
}

// ---- Set-up ----

std::vector<uint8_t> make_chr(gen &g) {
    std::vector<uint8_t> chr(size_t(g.board.chr_kb) * 1024);
    std::vector<uint8_t> r(chr.size() * 2);
    g.rng.fill(r.data(), r.size());
    for (size_t tile = 0; tile < chr.size() / 16; tile++) {
        uint8_t *t = &chr[tile * 16];
        const uint8_t *in = &r[tile * 32];
        // Mostly dense tiles, so sprites meet opaque background; a few sparse.
        const bool sparse = (in[31] & 15) == 0;
        for (int row = 0; row < 8; row++) {
            t[row] = sparse ? uint8_t(in[row] & in[row + 8]) : uint8_t(in[row] | in[row + 8]);
            t[row + 8] = in[row + 16];
        }
    }
    return chr;
}

void make_tables(gen &g) {
    uint8_t palette[32];
    for (uint8_t &c : palette) c = uint8_t(g.rng.below(0x40));
    g.palette_label = g.label("palette");
    g.bind(g.palette_label);
    g.a->data(palette, sizeof palette, "palette", true);

    // Sprite 0 over the (dense) background; nine or more sprites on one
    // line below or above it for overflow; two with the $FD/$FE latch tiles.
    std::vector<uint8_t> s;
    const uint8_t sprite0_y = uint8_t(g.rng.range(30, 190));
    s.insert(s.end(), {sprite0_y, uint8_t(g.rng.below(256)), uint8_t(g.rng.below(256) & 0xE3),
                       uint8_t(g.rng.range(16, 232))});
    g.overflow_count = uint8_t(g.rng.range(9, 12));
    const uint8_t overflow_y = uint8_t(g.rng.range(20, 200));
    for (int i = 0; i < g.overflow_count; i++) {
        s.insert(s.end(), {uint8_t(overflow_y + g.rng.below(3)), uint8_t(g.rng.below(256)),
                           uint8_t(g.rng.below(256) & 0xE3), uint8_t(g.rng.below(249))});
    }
    for (uint8_t tile : {uint8_t(0xFD), uint8_t(0xFE)}) {
        s.insert(s.end(), {uint8_t(g.rng.range(8, 220)), tile, uint8_t(g.rng.below(256) & 0xE3),
                           uint8_t(g.rng.below(249))});
    }
    g.sprites_label = g.label("sprites");
    g.bind(g.sprites_label);
    g.a->data(s.data(), s.size(), "first sprites", true);
}

// With rendering off: palette, every nametable, CHR RAM, the sprite page.
void emit_ppu_init(gen &g) {
    g.note("picture set-up");
    g.op(OP_LDA_ABS, 0x2002);
    g.store_imm(0x2006, 0x3F);
    g.store_imm(0x2006, 0x00);
    g.op(OP_LDX_IMM, 0);
    int l = g.a->here();
    g.a->ins_label(OP_LDA_ABX, g.palette_label);
    g.op(OP_STA_ABS, 0x2007);
    g.op(OP_INX);
    g.op(OP_CPX_IMM, 32);
    g.op_label(OP_BNE, l);

    // $2000-$2FFF as an arithmetic run per page: every tile number appears,
    // $FD and $FE among them.
    g.store_imm(0x2006, 0x20);
    g.store_imm(0x2006, 0x00);
    g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
    g.op(OP_LDY_IMM, 16);
    const int outer = g.a->here();
    g.op(OP_LDX_IMM, 0);
    l = g.a->here();
    g.op(OP_STA_ABS, 0x2007);
    g.op(OP_CLC);
    g.op(OP_ADC_IMM, uint8_t(g.rng.below(128) * 2 + 1));
    g.op(OP_INX);
    g.op_label(OP_BNE, l);
    g.op(OP_EOR_IMM, uint8_t(g.rng.below(256)));
    g.op(OP_DEY);
    g.op_label(OP_BNE, outer);

    if (g.board.chr_ram) {
        // The patterns are the first 8 KB at $8000, code and data alike.
        g.store_imm(0x2006, 0x00);
        g.store_imm(0x2006, 0x00);
        g.store_imm(zp::RPTR, 0x00);
        g.store_imm(zp::RPTR + 1, 0x80);
        g.op(OP_LDY_IMM, 0);
        g.op(OP_LDX_IMM, 32);
        l = g.a->here();
        g.op(OP_LDA_IZY, zp::RPTR);
        g.op(OP_STA_ABS, 0x2007);
        g.op(OP_INY);
        g.op_label(OP_BNE, l);
        g.op(OP_INC_ZP, zp::RPTR + 1);
        g.op(OP_DEX);
        g.op_label(OP_BNE, l);
    }

    const int first = int(4 * (1 + g.overflow_count + 2));
    g.op(OP_LDX_IMM, 0);
    l = g.a->here();
    g.a->ins_label(OP_LDA_ABX, g.sprites_label);
    g.op(OP_STA_ABX, OAM_PAGE);
    g.op(OP_INX);
    g.op(OP_CPX_IMM, uint8_t(first));
    g.op_label(OP_BNE, l);
    g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
    l = g.a->here();
    g.op(OP_STA_ABX, OAM_PAGE);
    g.op(OP_CLC);
    g.op(OP_ADC_IMM, uint8_t(g.rng.below(128) * 2 + 1));
    g.op(OP_INX);
    g.op_label(OP_BNE, l);

    g.op(OP_LDA_ABS, 0x2002);
    g.op(OP_LDA_IMM, 0);
    g.op(OP_STA_ABS, 0x2005);
    g.op(OP_STA_ABS, 0x2005);
}

// ---- Blocks ----

// One write (or read) that lands wherever the code has got to in the frame.
static void emit_mid_line(gen &g) {
    g.feature(F_PPU_MID_LINE);
    const int which = g.rng.range(0, 9);
    switch (which) {
    case 0: {
        // Two control stores back to back: the pattern tables switch for a
        // few dots only.
        const uint8_t nmi = g.nmi_on ? 0x80 : 0x00;
        const uint8_t c1 = uint8_t((random_ctrl(g) & 0x7F) | nmi), c2 = uint8_t((random_ctrl(g) & 0x7F) | nmi);
        g.op(OP_LDA_IMM, c1);
        g.op(OP_LDX_IMM, c2);
        g.op(OP_STA_ABS, ppu_reg(g, 0));
        g.op(OP_STX_ABS, ppu_reg(g, 0));
        break;
    }
    case 1: {
        // A read-modify-write of $2000: two writes a cycle apart.
        static const uint8_t rmw[] = {0xEE, 0xCE, 0x0E, 0x4E, 0x2E, 0x6E};
        g.op(rmw[g.rng.below(sizeof rmw)], ppu_reg(g, 0));
        g.feature(F_IO_RMW);
        break;
    }
    case 2: {
        // Rendering off and on within the line.
        g.op(OP_LDA_IMM, uint8_t(g.rng.below(256) & 0xE7));
        g.op(OP_STA_ABS, ppu_reg(g, 1));
        const int k = g.rng.range(0, 6);
        for (int i = 0; i < k; i++) g.op(OP_NOP);
        g.op(OP_LDA_IMM, random_mask(g));
        g.op(OP_STA_ABS, ppu_reg(g, 1));
        break;
    }
    case 3:
    case 4: {
        // Both writes of $2005 or $2006 (its first byte below $40).
        const int reg = which == 3 ? 5 : 6;
        for (int i = 0; i < 2; i++) {
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(i == 0 && reg == 6 ? 0x40 : 256)));
            g.op(OP_STA_ABS, ppu_reg(g, reg));
        }
        break;
    }
    case 5:
        if (g.rng.chance(1, 2)) {
            g.op(OP_LDA_ABS, ppu_reg(g, 7));
        } else {
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
            g.op(OP_STA_ABS, ppu_reg(g, 7));
        }
        break;
    case 6:
        g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
        g.op(OP_STA_ABS, ppu_reg(g, 3));
        if (g.rng.chance(1, 2)) {
            g.op(OP_STA_ABS, ppu_reg(g, 4));
        } else {
            g.op(OP_LDA_ABS, ppu_reg(g, 4));
        }
        break;
    case 7:
        board_chr_write(g);
        break;
    case 8:
        g.op(OP_LDA_ABS, ppu_reg(g, 2));
        break;
    default:
        g.op(OP_LDA_IMM, random_ctrl(g));
        g.op(OP_STA_ABS, ppu_reg(g, 0));
        break;
    }
}

// A wait of a length chosen here, or one that changes every frame.
static void emit_landing_delay(gen &g, uint32_t lo, uint32_t hi) {
    if (g.rng.chance(1, 3)) {
        // The frame count's low bit adds a cycle, the count a pass of five.
        g.op(OP_LDA_ZP, PROGEN_NMI);
        g.op(OP_LSR_A);
        const int next = g.label();
        g.op_label(OP_BCC, next);
        g.bind(next);
        g.op(OP_TAX);
        const int head = g.a->here();
        g.op(OP_DEX);
        g.op_label(OP_BNE, head);
        g.add_cost(640);
        g.feature(F_DELAYS);
        return;
    }
    emit_delay(g, lo + g.rng.below(hi - lo + 1));
}

// A bounded poll: `poll` emits the test that branches out when the
// awaited thing is seen; after about a frame without it (passes x 256
// tests) the code goes on at `done`.
template <typename F>
static void bounded_poll(gen &g, uint8_t passes, F poll, int done) {
    g.op(OP_LDX_IMM, 0);
    g.op(OP_LDY_IMM, passes);
    const int head = g.a->here();
    poll();
    g.op(OP_DEX);
    g.op_label(OP_BNE, head);
    g.op(OP_DEY);
    g.op_label(OP_BNE, head);
    g.op_label(OP_JMP, done);
}

void emit_mark_status(gen &g) {
    const int s1 = g.label(), s2 = g.label();
    g.op(OP_ASL_A);
    g.op_label(OP_BPL, s1);
    g.op(OP_INC_ZP, PROGEN_SPRITE0);
    g.bind(s1);
    g.op(OP_ASL_A);
    g.op_label(OP_BPL, s2);
    g.op(OP_INC_ZP, PROGEN_OVERFLOW);
    g.bind(s2);
}

void emit_handler_split(gen &g, bool delay) {
    // Picture registers only: a board register written here could fall
    // between the two writes of a bank switch in the code interrupted.
    if (delay) emit_landing_delay(g, 0, 6000);
    const int n = g.rng.range(1, 2);
    for (int i = 0; i < n; i++) {
        g.feature(F_PPU_MID_LINE);
        switch (g.rng.range(0, 3)) {
        case 0:
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
            g.op(OP_STA_ABS, 0x2005);
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(240)));
            g.op(OP_STA_ABS, 0x2005);
            break;
        case 1:
            g.op(OP_LDA_IMM, random_mask(g));
            g.op(OP_STA_ABS, 0x2001);
            break;
        case 2:
            g.op(OP_LDA_IMM, uint8_t((random_ctrl(g) & 0x7F) | (g.ctrl & 0x80)));
            g.op(OP_STA_ABS, 0x2000);
            break;
        default:
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(0x40)));
            g.op(OP_STA_ABS, 0x2006);
            g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
            g.op(OP_STA_ABS, 0x2006);
            break;
        }
    }
}

// One to three writes in the picture, with a delay of up to `max_delay`
// cycles after one in `odds` of them.
static void mid_line_writes(gen &g, uint32_t odds, int max_delay) {
    const int n = g.rng.range(1, 3);
    for (int i = 0; i < n; i++) {
        emit_mid_line(g);
        if (g.rng.chance(1, odds)) emit_delay(g, uint32_t(g.rng.range(2, max_delay)));
    }
}

// Where the writes end or a wait gives up (`done`): $2000 as the frame's
// set-up left it.
static void restore_2000(gen &g, int done) {
    g.bind(done);
    g.op(OP_LDA_ZP, zp::SHADOW_2000);
    g.op(OP_STA_ABS, 0x2000);
}

void block_ppu_now(gen &g) {
    g.feature(F_PPU_REGS);
    const int n = g.rng.range(1, 4);
    for (int i = 0; i < n; i++) {
        switch (g.rng.range(0, 6)) {
        case 0: {
            const uint8_t c = random_ctrl(g);
            g.op(OP_LDA_IMM, c);
            g.op(OP_STA_ABS, ppu_reg(g, 0));
            if ((c & 0x80) && g.rng.chance(1, 2)) g.op(OP_STA_ZP, zp::SHADOW_2000);
            break;
        }
        case 1: {
            const uint8_t m = random_mask(g);
            g.op(OP_LDA_IMM, m);
            g.op(OP_STA_ABS, ppu_reg(g, 1));
            if ((m & 0x18) == 0x18 && g.rng.chance(1, 2)) g.op(OP_STA_ZP, zp::SHADOW_2001);
            break;
        }
        case 2:
            if (g.rng.chance(1, 2)) {
                g.store_imm(zp::SCROLL_X, uint8_t(g.rng.below(256)));
                g.store_imm(zp::SCROLL_Y, uint8_t(g.rng.below(240)));
            } else {
                g.store_imm(ppu_reg(g, 5), uint8_t(g.rng.below(256)));
                g.store_imm(ppu_reg(g, 5), uint8_t(g.rng.below(256)));
            }
            break;
        case 3:
            g.op(OP_BIT_ABS, ppu_reg(g, 2));
            break;
        default:
            emit_mid_line(g);
            break;
        }
    }
}

void block_ppu_vblank(gen &g) {
    g.feature(F_PPU_VBLANK);
    const int got = g.label(), done = g.label();
    if (g.rng.chance(1, 2)) {
        // Poll the flag with NMI off, so the handler's $2002 read cannot
        // take it first.
        g.op(OP_LDA_ZP, zp::SHADOW_2000);
        g.op(OP_AND_IMM, 0x7F);
        g.op(OP_STA_ABS, 0x2000);
        bounded_poll(g, 13, [&]() {
            g.op(OP_LDA_ABS, ppu_reg(g, 2));
            g.op_label(OP_BMI, got);
        }, done);
        g.bind(got);
        emit_mark_status(g);
    } else {
        // Wait for the NMI handler to count a frame, NMI on for it.
        g.op(OP_LDA_ZP, zp::SHADOW_2000);
        g.op(OP_ORA_IMM, 0x80);
        g.op(OP_STA_ABS, 0x2000);
        g.op(OP_LDA_ZP, PROGEN_NMI);
        bounded_poll(g, 14, [&]() {
            g.op(OP_CMP_ZP, PROGEN_NMI);
            g.op_label(OP_BNE, got);
        }, done);
        g.bind(got);
    }
    static const uint32_t w[3] = {5, 3, 2};
    switch (g.rng.weighted(w, 3)) {
    case 0: emit_landing_delay(g, 0, 2400); break;      // within vblank
    case 1: emit_landing_delay(g, 2200, 2600); break;   // at its end
    default: emit_landing_delay(g, 2600, 12000); break; // into the picture
    }
    mid_line_writes(g, 3, 120);
    restore_2000(g, done);
}

void block_sprite0(gen &g) {
    g.feature(F_SPRITE0);
    const int clear = g.label(), hit = g.label(), done = g.label();
    // The flag from the last frame first clears at the end of vblank.
    bounded_poll(g, 13, [&]() {
        g.op(OP_BIT_ABS, 0x2002);
        g.op_label(OP_BVC, clear);
    }, done);
    g.bind(clear);
    bounded_poll(g, 13, [&]() {
        g.op(OP_BIT_ABS, 0x2002);
        g.op_label(OP_BVS, hit);
    }, done);
    g.bind(hit);
    g.op(OP_INC_ZP, PROGEN_SPRITE0);
    if (g.rng.chance(1, 2)) g.count_if(0x2002, 0x20, PROGEN_OVERFLOW);
    emit_landing_delay(g, 0, 3000);
    mid_line_writes(g, 2, 200);
    restore_2000(g, done);
    if (g.rng.chance(1, 2)) {
        g.op(OP_LDA_ZP, zp::SHADOW_2001);
        g.op(OP_STA_ABS, 0x2001);
    }
}

void block_oam(gen &g) {
    g.feature(F_OAM_DMA);
    const int first = 1 + g.overflow_count + 2;
    const int k = g.rng.range(0, 4);
    for (int i = 0; i < k; i++) {
        const uint16_t sprite = uint16_t(OAM_PAGE + 4 * g.rng.range(first, 63));
        switch (g.rng.range(0, 2)) {
        case 0: g.op(OP_INC_ABS, uint16_t(sprite + 3)); break;
        case 1: g.store_imm(uint16_t(sprite + g.rng.below(4)), uint8_t(g.rng.below(256))); break;
        default: g.store_imm(OAM_PAGE + 3, uint8_t(g.rng.range(16, 232))); break;
        }
    }
    if (g.rng.chance(1, 8)) g.store_imm(0x2003, uint8_t(g.rng.below(256)));
    uint8_t page = 0x02;
    if (g.rng.chance(1, 4)) {
        static const uint8_t pages[] = {0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x60, 0x7F,
                                        0x80, 0xC3, 0xFF, 0x20, 0x40};
        page = pages[g.rng.below(sizeof pages)];
        g.feature(F_OAM_ODD_PAGE);
    }
    g.op(OP_LDA_IMM, page);
    g.op(OP_STA_ABS, 0x4014);
    g.add_cost(513);
    g.op(OP_INC_ZP, PROGEN_OAM_DMA);
}

void block_vram(gen &g) {
    g.feature(F_VRAM);
    if (g.rng.chance(1, 2)) g.op(OP_BIT_ABS, 0x2002);
    static const uint32_t w[4] = {5, 2, 2, 1};
    uint8_t hi;
    switch (g.rng.weighted(w, 4)) {
    case 0: hi = uint8_t(0x20 + g.rng.below(16)); break;
    case 1: hi = 0x3F; break;
    case 2: hi = uint8_t(g.rng.below(0x20)); break;
    default: hi = uint8_t(0x30 + g.rng.below(15)); break;
    }
    g.store_imm(0x2006, hi);
    g.store_imm(0x2006, uint8_t(g.rng.below(256)));
    if (g.rng.chance(1, 3)) {
        const int n = g.rng.range(1, 4);
        for (int i = 0; i < n; i++) g.op(OP_LDA_ABS, ppu_reg(g, 7));
        return;
    }
    const unsigned n = unsigned(g.rng.range(1, 48));
    g.op(OP_LDA_IMM, uint8_t(g.rng.below(256)));
    g.op(OP_LDX_IMM, uint8_t(n));
    const int head = g.a->here();
    const uint64_t m = g.mult;
    g.mult *= n;
    g.op(OP_STA_ABS, 0x2007);
    if (g.rng.chance(1, 2)) g.op(OP_ADC_IMM, uint8_t(g.rng.below(256)));
    g.op(OP_DEX);
    g.op_label(OP_BNE, head);
    g.mult = m;
}

void block_nmi_toggle(gen &g) {
    g.feature(F_NMI_TOGGLE);
    g.op(OP_LDA_ZP, zp::SHADOW_2000);
    g.op(OP_AND_IMM, 0x7F);
    g.op(OP_STA_ABS, 0x2000);
    const int n = g.rng.range(0, 3);
    for (int i = 0; i < n; i++) emit_memop(g);
    if (g.rng.chance(1, 2)) {
        // Off and on again at once: in vblank that makes another NMI.
        g.op(OP_LDA_ZP, zp::SHADOW_2000);
        g.op(OP_ORA_IMM, 0x80);
        g.op(OP_STA_ABS, 0x2000);
        g.op(OP_AND_IMM, 0x7F);
        g.op(OP_STA_ABS, 0x2000);
    }
    g.op(OP_LDA_ZP, zp::SHADOW_2000);
    g.op(OP_STA_ABS, 0x2000);
}
