// Part of ppu_dots.cpp, included there only: what the runs of dots share.

// Within a run nothing outside the unit touches its state, so the path is
// decided once per stretch of dots that share a line region instead of once
// per dot, and the work of each dot is specialised for its region: the
// eight-dot fetch cycle is unrolled, the fetch commits are known, and lines
// where nothing is fetched or drawn collapse to their timing.

// How many of the next m dots may pass without the open-bus decay clock
// stepping onto its deadline.
static uint32_t before_decay_deadline(uint32_t m) {
    if (ppu.io_bus) {
        // The deadline passes only when the clock steps onto it.
        const uint64_t to_deadline = ppu.io_decay_next - ppu.io_decay_clock;
        if (to_deadline != 0 && to_deadline <= m) m = (uint32_t)to_deadline - 1;
    }
    return m;
}

// Each byte of x less s (below 255), stopping at 0: the bytes in 16-bit
// lanes, where bit 8 of a lane tells whether its byte reached s.
static CYC_INLINE uint64_t ppu_bytes_sub_floor0(uint64_t x, uint32_t s) {
    const uint64_t lanes = 0x00FF00FF00FF00FFull, carry = 0x0100010001000100ull;
    const uint64_t sub = (uint64_t)s * 0x0001000100010001ull;
    const uint64_t even = ((x & lanes) | carry) - sub, odd = (((x >> 8) & lanes) | carry) - sub;
    const uint64_t keep_even = ((even & carry) >> 8) * 0xFF, keep_odd = ((odd & carry) >> 8) * 0xFF;
    return (even & lanes & keep_even) | ((odd & lanes & keep_odd) << 8);
}

// The vertical-blank latches at rest: vblank_pending and read2002 are set
// only at line 241 dot 0 and by register reads, so within a stretch of dots
// that starts settled, the latches keep their values and only the copies
// below move.
static inline bool timing_settled() {
    return !(ppu.vset | ppu.vblank_pending | ppu.vset_latch2 | ppu.read2002) && ppu.vset_latch1;
}

// Frame timing of a dot that neither starts a line nor falls on a line event
// (dots 2-339), latches settled.
static CYC_INLINE void run_dot_timing(uint16_t d) {
    ppu.dot = d;
    ppu.overflow_late = ppu.overflow;
}

// The picture-bus reads of steady fetch steps, inline: steps 1 and 3 read
// nametable space, steps 5 and 7 usually pattern space.
static CYC_INLINE uint8_t run_nametable_read() {
    const uint16_t addr = (uint16_t)(ppu.octal_latch | (ppu.vbus & 0x3F00));
    uint8_t value = (uint8_t)ppu.vbus;
    const uint8_t result = hw_cart_nt_fetch(addr, true, value) ? value : ppu.ciram[ciram_index(addr)];
    ppu.vbus = (uint16_t)((ppu.vbus & 0xFF00) | result);
    return result;
}

// How pattern reads of a run reach the CHR buffer, and what the board's
// picture side asks of the run: set at the start of each run (the buffer,
// its size and the board do not change within a run; the bank map may, and
// is read at each fetch).
static struct {
    const uint8_t *data;  // null: through hw_cart_chr_read
    uint32_t mask;        // CHR RAM wrap (all ones for CHR ROM)
    uint32_t alloc;
    bool nt_direct;       // nametable reads never go through the board
    bool watch_each_dot;  // the board's address watch needs every dot
    bool rd_hook;         // the board follows the read strobe
    // The sprite fetch may take whole slots at once: the board sees nothing
    // of it but the pattern bytes and the changes of A12, and pattern reads
    // come straight from the CHR buffer.
    bool slots_simple;
} run_chr;

static void run_chr_setup() {
    const uint32_t size = hw_cart.chr_size;
    const bool wraps = hw_cart.chr_is_ram && size != 0;
    // The bus stays in nametable space for steps 0-3 of a fetch group and, as
    // no register write falls inside a run, in one pattern table for steps
    // 4-7; boards that act only on a change of A12 need the watch only at
    // steps 0 and 4 (and at step 6 of a group a run enters after step 4).
    const hw_cart_caps &caps = hw_caps();
    run_chr.watch_each_dot = hw_cart.watches_ppu_address && !caps.watch_on_a12;
    run_chr.rd_hook = caps.follows_rd;
    run_chr.nt_direct = !caps.serves_nametables;
    run_chr.data = nullptr;
    if (hw_cart_chr_direct() && !(wraps && (size & (size - 1)))) {
        run_chr.data = hw_cart.chr_data;
        run_chr.mask = wraps ? size - 1 : 0xFFFFFFFFu;
        run_chr.alloc = hw_cart_chr_alloc;
    }
    run_chr.slots_simple = run_chr.data && run_chr.nt_direct && !run_chr.watch_each_dot && !run_chr.rd_hook;
}

// A byte of the CHR buffer by 1 KB slot and offset within it.
static CYC_INLINE uint8_t run_chr_byte(int slot, uint32_t offset) {
    const uint32_t index = (hw_cart.chr_off[slot] | offset) & run_chr.mask;
    // chr_off may come from a restored state: read only inside the buffer.
    return index < run_chr.alloc ? run_chr.data[index] : 0;
}

static CYC_INLINE uint8_t run_pattern_read() {
    const uint16_t vb = ppu.vbus;
    const int slot = (vb >> 10) & 7;
    if (!run_chr.data || (vb & 0x2000) || (hw_cart.chr_ciram_mask & (1u << slot))) return bus_read(true, false);
    const uint8_t result = run_chr_byte(slot, ppu.octal_latch | (vb & 0x0300u));
    ppu.vbus = (uint16_t)((vb & 0xFF00) | result);
    return result;
}

template <int K>
static CYC_INLINE void run_bg_fetch_step() {
    if (K == 1 || K == 3)
        ppu_bg_fetch_step<run_nametable_read>(K);
    else
        ppu_bg_fetch_step<run_pattern_read>(K);
}

// The fetch commit of step K at the half dot (dots 1-256 and 321-336).
template <int K>
static CYC_INLINE void run_commit() {
    if (K == 1) {
        ppu.par_chr = (uint16_t)((ppu.par_chr & 0x100F) | ((uint8_t)ppu.vbus << 4));
    } else if (K == 3) {
        ppu_commit_attribute();
    } else if (K == 5) {
        ppu.lo_plane = ppu.fetch_data;
    } else if (K == 7) {
        ppu_commit_high_plane();
    }
}


// Nothing in flight at the start of a group of dots: no fetch commit
// pending, no secondary-memory reset counting, no sprite-0 hit on its way,
// no write strobe.
static inline bool run_nothing_in_flight() {
    return !(ppu.commit | ppu.oam2_reset | ppu.s0hit_pending1 | ppu.s0hit_pending2 | ppu.wr);
}

// The dots of a group are independent of each other's details when nothing
// is in flight at its start (as for a sprite slot) and no open-bus decay
// deadline falls among its n dots.
static inline bool run_dots_ready(uint32_t n) {
    return run_nothing_in_flight() && (!ppu.io_bus || before_decay_deadline(n) == n);
}

// What the last dot and half dot of a group of steady fetch dots leave,
// besides the fetch itself: the strobes of an even dot after its half dot,
// the sprite-memory latches holding byte b, and the colour pipe shifted
// through (no colour is chosen on these dots).
static CYC_INLINE void run_dots_end(uint16_t last, uint32_t n, uint8_t b) {
    ppu.dot = last;
    ppu.overflow_late = ppu.overflow;
    ppu.oam_latch = ppu.oam_buffer_in = ppu.oam_buffer = b;
    fetch_strobes_at_rest();
    ppu.color[3] = ppu.color[2] = ppu.color[1] = ppu.color[0];
    if (ppu.io_bus) ppu.io_decay_clock += n;
    ppu.s0hit_late = ppu.s0hit;
}
