// RAM views: the code index over CPU RAM and the disk system's RAM, lazy
// validation of the generated views against live memory, the store watch
// that drops them back to unchecked, the view runner and the validity calls;
// and the capture store of RAM code that ran on the interpreter, with its
// log file merged across runs.
#include "runtime/core/ramview.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/core/checksum.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/file_read.h"
#include "runtime/core/file_replace.h"
#include "runtime/core/hints.h"
#include "runtime/core/machine.h"
#include "runtime/core/run.h"
#include "runtime/services/hooks.h"
#include "runtime/services/ring.h"

uint64_t cyc_ramview_stats[7];
uint32_t cyc_ramview_usable;
uint8_t cyc_ram_code_dirty;

// clang-format off
const uint8_t cpu6502_op_length[256] = {
    2, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $00
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $10
    3, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $20
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $30
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $40
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $50
    1, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $60
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $70
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $80
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $90
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $A0
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $B0
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $C0
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $D0
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,  // $E0
    2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,  // $F0
};
// clang-format on

namespace {

constexpr uint32_t CODE_INDICES = 0x8800;  // $0000-$07FF, then $6000-$DFFF
constexpr uint32_t CHUNKS = CODE_INDICES / 1024;
constexpr uint32_t SNAP_BYTES = 1026;      // a chunk and the two bytes after it
constexpr uint32_t SNAPS_PER_CHUNK = 256;
constexpr uint32_t ITEMS_MAX = 65535;      // instruction items at one code index
// The store's limits in all, which keep the log it writes (and so the log
// the merge must read) within a known size: far more distinct instruction
// encodings and volatile bytes than a program's RAM code shows.
constexpr uint32_t INSN_TOTAL_MAX = 1u << 18;
constexpr uint32_t VOLATILE_MAX = 1u << 18;
constexpr size_t PROGRAM_MAX = 255;  // characters of the writer's name in the header

const char LOG_HEAD[] = "# RAM code that ran on the interpreter with no compiled view (cycle backend).\n# Written by ";
const char LOG_HEAD_AFTER_NAME[] =
    " --capture-log (merged across runs); game.toml [game] cycle_capture_file.\n"
    "# insn ADDR BYTES COUNT | code ADDR HASH COUNT PCS + data HEX (1026 bytes) | volatile ADDR VALUE IMAGE "
    "COUNT\n";
const char LOG_DROPPED[] = "# %u captures dropped (too many snapshots of one chunk)\n";

const char *const STATE_NAMES[4] = {"unknown", "valid", "invalid", "unusable"};

// --- the view index -------------------------------------------------------

uint32_t view_count;
uint8_t prg_ram;  // the disk system is loaded: $6000-$DFFF has code indices
uint8_t *state;
uint32_t *cand_off;  // CODE_INDICES + 1
uint32_t *cand;
uint32_t *watch_off;  // CODE_INDICES + 1
uint32_t *watch;
uint8_t *watch_byte;
uint32_t frame_validated;
uint32_t frame_entries;

// The code index of a CPU address, or -1. The disk system's RAM counts only
// where asked (while that board is loaded).
int32_t code_index(uint32_t addr, bool disk_ram) {
    if (addr < 0x800) return (int32_t)addr;
    if (disk_ram && addr >= 0x6000 && addr <= 0xDFFF) return (int32_t)(addr - 0x5800);
    return -1;
}

uint16_t index_addr(uint32_t index) { return (uint16_t)(index < 0x800 ? index : index + 0x5800); }

uint8_t live_byte(uint32_t index) { return index < 0x800 ? hw.ram[index] : hw_cart.wram[index - 0x800]; }

const cyc_native_ram_view &view_at(uint32_t v) { return *cyc_native_ram_views[v]; }

void free_index() {
    std::free(state);
    std::free(cand_off);
    std::free(cand);
    std::free(watch_off);
    std::free(watch);
    std::free(watch_byte);
    state = nullptr;
    cand_off = cand = watch_off = watch = nullptr;
    watch_byte = nullptr;
    cyc_ramview_usable = 0;
}

bool view_usable(const cyc_native_ram_view &v) {
    for (uint32_t e = 0; e < v.entry_count; e++)
        if (code_index(v.entries[e], prg_ram) < 0) return false;
    for (uint32_t s = 0; s < v.segment_count; s++) {
        const cyc_native_ram_segment &g = v.segments[s];
        if (g.len == 0) return false;
        const uint32_t last = (uint32_t)g.addr + g.len - 1;
        const int32_t a = code_index(g.addr, prg_ram), b = code_index(last, prg_ram);
        if (a < 0 || b < 0 || (uint32_t)(b - a) != (uint32_t)g.len - 1) return false;
        // Views may not depend on the stack page.
        if (g.addr <= 0x01FF && last >= 0x0100) return false;
    }
    return true;
}

// Counting sort: offsets from the per-index counts, so each list keeps
// table order after the fill pass.
void prefix_sums(uint32_t *off) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i <= CODE_INDICES; i++) {
        const uint32_t n = off[i];
        off[i] = sum;
        sum += n;
    }
}

void build_index() {
    cand_off = static_cast<uint32_t *>(std::calloc(CODE_INDICES + 1, sizeof(uint32_t)));
    watch_off = static_cast<uint32_t *>(std::calloc(CODE_INDICES + 1, sizeof(uint32_t)));
    if (view_count == 0) return;
    state = static_cast<uint8_t *>(std::malloc(view_count));
    if (!state || !cand_off || !watch_off) {
        free_index();
        return;
    }
    for (uint32_t v = 0; v < view_count; v++) {
        const bool ok = view_usable(view_at(v));
        state[v] = ok ? CYC_VIEW_UNKNOWN : CYC_VIEW_UNUSABLE;
        if (!ok) continue;
        cyc_ramview_usable++;
        const cyc_native_ram_view &r = view_at(v);
        for (uint32_t e = 0; e < r.entry_count; e++) cand_off[code_index(r.entries[e], prg_ram)]++;
        for (uint32_t s = 0; s < r.segment_count; s++) {
            const uint32_t first = (uint32_t)code_index(r.segments[s].addr, prg_ram);
            for (uint32_t k = 0; k < r.segments[s].len; k++) watch_off[first + k]++;
        }
    }
    prefix_sums(cand_off);
    prefix_sums(watch_off);
    const uint32_t entries = cand_off[CODE_INDICES], watched = watch_off[CODE_INDICES];
    cand = static_cast<uint32_t *>(std::malloc((entries ? entries : 1) * sizeof(uint32_t)));
    watch = static_cast<uint32_t *>(std::malloc((watched ? watched : 1) * sizeof(uint32_t)));
    watch_byte = static_cast<uint8_t *>(std::malloc(watched ? watched : 1));
    if (!cand || !watch || !watch_byte) {
        free_index();
        return;
    }
    // Fill with running cursors, then shift the offsets back.
    for (uint32_t v = 0; v < view_count; v++) {
        if (state[v] == CYC_VIEW_UNUSABLE) continue;
        const cyc_native_ram_view &r = view_at(v);
        for (uint32_t e = 0; e < r.entry_count; e++) cand[cand_off[code_index(r.entries[e], prg_ram)]++] = v;
        const uint8_t *expected = r.bytes;
        for (uint32_t s = 0; s < r.segment_count; s++) {
            const uint32_t first = (uint32_t)code_index(r.segments[s].addr, prg_ram);
            for (uint32_t k = 0; k < r.segments[s].len; k++) {
                const uint32_t at = watch_off[first + k]++;
                watch[at] = v;
                watch_byte[at] = *expected++;
                hw_code_watch[first + k] = 1;
            }
        }
    }
    for (uint32_t i = CODE_INDICES; i > 0; i--) {
        cand_off[i] = cand_off[i - 1];
        watch_off[i] = watch_off[i - 1];
    }
    cand_off[0] = watch_off[0] = 0;
}

bool matches_memory(const cyc_native_ram_view &r) {
    const uint8_t *expected = r.bytes;
    for (uint32_t s = 0; s < r.segment_count; s++) {
        const uint32_t first = (uint32_t)code_index(r.segments[s].addr, prg_ram);
        for (uint32_t k = 0; k < r.segments[s].len; k++)
            if (live_byte(first + k) != *expected++) return false;
    }
    return true;
}

// --- capture store ----------------------------------------------------------

struct insn_item {
    uint8_t len;
    uint8_t bytes[3];
    uint32_t count;
};
static_assert(sizeof(insn_item) == 8, "an instruction item is 8 bytes");

struct insn_list {
    insn_item *items;
    uint16_t count;
    uint16_t cap;
};

struct snapshot {
    uint8_t bytes[SNAP_BYTES];
    uint8_t pcs[128];  // one bit per chunk offset
    uint32_t count;
};

struct snapshot_list {
    snapshot *items;
    uint32_t count;
    uint32_t cap;
};

struct vol_entry {
    uint32_t image;
    uint32_t count;
    uint16_t address;
    uint8_t value;
    uint8_t used;
};
static_assert(sizeof(vol_entry) == 12, "a volatile entry is 12 bytes");

uint8_t capturing;
insn_list *cap_insn;
snapshot_list cap_chunk[CHUNKS];
vol_entry *cap_vol;
uint32_t cap_vol_cap;
uint32_t cap_vol_n;
uint32_t cap_insn_n;  // items in all code indices
uint32_t cap_dropped;
// The log whose records are already in the recorded data (the last one this
// process merged or wrote): merging it again would count them twice.
std::string known_path;
uint32_t known_hash;
size_t known_size;

uint32_t add_saturating(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

uint16_t chunk_addr(uint32_t chunk) { return index_addr(chunk * 1024); }

uint8_t peek(uint32_t addr) {
    uint8_t v = 0;
    if (!cyc_debug_peek((uint16_t)addr, &v)) v = 0;
    return v;
}

void add_insn(uint32_t index, const uint8_t *bytes, uint32_t len, uint32_t count) {
    insn_list &l = cap_insn[index];
    for (uint32_t k = 0; k < l.count; k++) {
        insn_item &it = l.items[k];
        if (it.len == len && std::memcmp(it.bytes, bytes, len) == 0) {
            it.count = add_saturating(it.count, count);
            return;
        }
    }
    if (cap_insn_n >= INSN_TOTAL_MAX) {
        cap_dropped++;
        return;
    }
    if (l.count == l.cap) {
        const uint32_t cap = l.cap ? (l.cap * 2u > ITEMS_MAX ? ITEMS_MAX : l.cap * 2u) : 2u;
        void *grown = l.count < ITEMS_MAX ? std::realloc(l.items, cap * sizeof(insn_item)) : nullptr;
        if (!grown) {
            cap_dropped++;
            return;
        }
        l.items = static_cast<insn_item *>(grown);
        l.cap = (uint16_t)cap;
    }
    insn_item &it = l.items[l.count++];
    cap_insn_n++;
    it = insn_item{};
    it.len = (uint8_t)len;
    std::memcpy(it.bytes, bytes, len);
    it.count = count;
}

void add_group_pc(uint32_t chunk, uint16_t pc, const uint8_t *source, const uint8_t *bytes, uint32_t len,
                  uint32_t count) {
    const uint32_t off = (uint32_t)(pc - chunk_addr(chunk));
    // An opcode seen with two different operands: the operand is data that
    // changes, only the opcode identifies the code.
    uint32_t cmp = len;
    const int32_t index = code_index(pc, true);
    if (index >= 0) {
        const insn_list &l = cap_insn[index];
        uint32_t same_opcode = 0;
        for (uint32_t k = 0; k < l.count; k++) same_opcode += l.items[k].bytes[0] == bytes[0];
        if (same_opcode >= 2) cmp = 1;
    }
    snapshot_list &c = cap_chunk[chunk];
    for (uint32_t k = c.count; k-- > 0;) {
        snapshot &s = c.items[k];
        if (off + cmp > SNAP_BYTES || std::memcmp(s.bytes + off, bytes, cmp) != 0) continue;
        s.pcs[off >> 3] |= (uint8_t)(1u << (off & 7));
        s.count = add_saturating(s.count, count);
        return;
    }
    if (c.count >= SNAPS_PER_CHUNK) {
        cap_dropped++;
        return;
    }
    if (c.count == c.cap) {
        const uint32_t cap = c.cap ? c.cap * 2 : 2;
        void *grown = std::realloc(c.items, cap * sizeof(snapshot));
        if (!grown) {
            cap_dropped++;
            return;
        }
        c.items = static_cast<snapshot *>(grown);
        c.cap = cap;
    }
    snapshot &s = c.items[c.count++];
    std::memset(&s, 0, sizeof s);
    if (source) {
        std::memcpy(s.bytes, source, SNAP_BYTES);
    } else {
        const uint32_t start = chunk_addr(chunk);
        for (uint32_t k = 0; k < SNAP_BYTES; k++) s.bytes[k] = peek(start + k);
    }
    s.pcs[off >> 3] |= (uint8_t)(1u << (off & 7));
    s.count = count;
}

uint32_t vol_slot(uint32_t address, uint32_t value, uint32_t image, uint32_t cap) {
    return ((address * 0x9E3779B1u) ^ (value * 0x9E37u) ^ image) & (cap - 1);
}

void vol_place(vol_entry *table, uint32_t cap, const vol_entry &e) {
    uint32_t i = vol_slot(e.address, e.value, e.image, cap);
    while (table[i].used) i = (i + 1) & (cap - 1);
    table[i] = e;
}

void add_volatile(uint16_t address, uint8_t value, uint32_t image, uint32_t count) {
    if (2u * cap_vol_n + 2u > cap_vol_cap) {
        const uint32_t cap = cap_vol_cap ? cap_vol_cap * 2 : 1024;
        vol_entry *grown = static_cast<vol_entry *>(std::calloc(cap, sizeof(vol_entry)));
        if (!grown) {
            cap_dropped++;
            return;
        }
        for (uint32_t k = 0; k < cap_vol_cap; k++)
            if (cap_vol[k].used) vol_place(grown, cap, cap_vol[k]);
        std::free(cap_vol);
        cap_vol = grown;
        cap_vol_cap = cap;
    }
    uint32_t i = vol_slot(address, value, image, cap_vol_cap);
    for (; cap_vol[i].used; i = (i + 1) & (cap_vol_cap - 1)) {
        vol_entry &e = cap_vol[i];
        if (e.image == image && e.address == address && e.value == value) {
            e.count = add_saturating(e.count, count);
            return;
        }
    }
    if (cap_vol_n >= VOLATILE_MAX) {
        cap_dropped++;
        return;
    }
    cap_vol[i] = vol_entry{image, count, address, value, 1};
    cap_vol_n++;
}

// The watch callback: the bus calls it before a store changes a watched
// byte.
void on_code_write(uint32_t index, uint8_t value) {
    bool expected = false;
    const uint32_t from = watch_off[index], to = watch_off[index + 1];
    for (uint32_t k = from; k < to; k++) {
        const uint32_t v = watch[k];
        expected = expected || watch_byte[k] == value;
        if (state[v] == CYC_VIEW_VALID) {
            state[v] = CYC_VIEW_UNKNOWN;
            cyc_ram_code_dirty = 1;
            cyc_ramview_stats[4]++;
            cyc_ring_push(CYC_RING_VIEW_INVALID, index_addr(index), v);
        } else if (state[v] == CYC_VIEW_INVALID) {
            state[v] = CYC_VIEW_UNKNOWN;
        }
    }
    if (capturing && from != to && !expected) add_volatile(index_addr(index), value, view_at(watch[from]).image, 1);
}

// --- log parsing --------------------------------------------------------------

// Splits a line at spaces and tabs into at most max tokens; false when it
// has more.
struct tokens {
    const char *at[6];
    size_t len[6];
    int n;
};

bool split(const char *line, size_t size, tokens *t, int max) {
    t->n = 0;
    size_t i = 0;
    for (;;) {
        while (i < size && (line[i] == ' ' || line[i] == '\t')) i++;
        if (i == size) return true;
        if (t->n == max) return false;
        t->at[t->n] = line + i;
        const size_t start = i;
        while (i < size && line[i] != ' ' && line[i] != '\t') i++;
        t->len[t->n++] = i - start;
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number of 1-8 digits.
bool parse_hex(const char *s, size_t n, uint32_t *out) {
    if (n == 0 || n > 8) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; i++) {
        const int d = hex_digit(s[i]);
        if (d < 0) return false;
        v = v << 4 | (uint32_t)d;
    }
    *out = v;
    return true;
}

// A decimal count that fits 32 bits.
bool parse_count(const char *s, size_t n, uint32_t *out) {
    if (n == 0 || n > 10) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (uint64_t)(s[i] - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *out = (uint32_t)v;
    return true;
}

bool word_is(const tokens &t, int k, const char *word) {
    return std::strlen(word) == t.len[k] && std::memcmp(t.at[k], word, t.len[k]) == 0;
}

// Log lines name RAM code by CPU address; the index covers both RAM areas
// whatever board this process has loaded, so no record of a log is lost.
int32_t log_index(uint32_t addr) { return addr <= 0xFFFF ? code_index(addr, true) : -1; }

// Each record reader adds what its line holds to the store, or with
// record false only tells whether the line is a record it takes.
bool apply_insn(const tokens &t, bool record) {
    uint32_t addr, count;
    if (t.n != 4 || !parse_hex(t.at[1], t.len[1], &addr) || !parse_count(t.at[3], t.len[3], &count)) return false;
    const int32_t index = log_index(addr);
    const size_t digits = t.len[2];
    if (index < 0 || digits < 2 || digits > 7) return false;
    uint8_t bytes[3];
    const uint32_t len = (uint32_t)(digits / 2);
    for (uint32_t k = 0; k < len; k++) {
        const int hi = hex_digit(t.at[2][2 * k]), lo = hex_digit(t.at[2][2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[k] = (uint8_t)(hi << 4 | lo);
    }
    if (digits & 1 && hex_digit(t.at[2][digits - 1]) < 0) return false;
    if (record) add_insn((uint32_t)index, bytes, len, count);
    return true;
}

bool apply_volatile(const tokens &t, bool record) {
    uint32_t addr, value, image, count;
    if (t.n != 5 || !parse_hex(t.at[1], t.len[1], &addr) || !parse_hex(t.at[2], t.len[2], &value) ||
        !parse_hex(t.at[3], t.len[3], &image) || !parse_count(t.at[4], t.len[4], &count))
        return false;
    if (addr > 0xFFFF || value > 0xFF) return false;
    if (record) add_volatile((uint16_t)addr, (uint8_t)value, image, count);
    return true;
}

// A "code" line and its "data" line: one snapshot and the PCs that ran in it.
bool apply_code(const tokens &t, const char *data, size_t data_size, bool record) {
    uint32_t chunk_address, count;
    // The hash is written for readers and ignored here.
    if (t.n != 5 || !parse_hex(t.at[1], t.len[1], &chunk_address) || t.len[2] > 15 ||
        !parse_count(t.at[3], t.len[3], &count))
        return false;
    if (data_size != 5 + 2 * SNAP_BYTES) return false;
    uint8_t snap[SNAP_BYTES];
    for (uint32_t k = 0; k < SNAP_BYTES; k++) {
        const int hi = hex_digit(data[5 + 2 * k]), lo = hex_digit(data[6 + 2 * k]);
        if (hi < 0 || lo < 0) return false;
        snap[k] = (uint8_t)(hi << 4 | lo);
    }
    const int32_t index = log_index(chunk_address);
    if (index < 0 || (index & 1023) != 0) return false;
    const uint32_t chunk = (uint32_t)index >> 10;
    if (!record) return true;
    const char *p = t.at[4], *end = t.at[4] + t.len[4];
    bool first = true;
    while (p < end) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', (size_t)(end - p)));
        const char *stop = comma ? comma : end;
        uint32_t pc;
        if (parse_hex(p, (size_t)(stop - p), &pc) && pc >= chunk_address && pc - chunk_address < 1024) {
            const uint32_t off = pc - chunk_address;
            add_group_pc(chunk, (uint16_t)pc, snap, snap + off, cpu6502_op_length[snap[off]], first ? count : 0);
            first = false;
        }
        p = comma ? comma + 1 : end;
    }
    return true;
}

// Takes the next line of text from *at; a CR is dropped, LF ends the line,
// the last line needs no LF. The line grows as long as it is.
bool next_line(const char *text, size_t size, size_t *at, std::string *line) {
    if (*at >= size) return false;
    line->clear();
    while (*at < size) {
        const char c = text[(*at)++];
        if (c == '\n') break;
        if (c != '\r') line->push_back(c);
    }
    return true;
}

// Reads a log's lines: each record is added to the store when record is
// set; lines that are no record are skipped. Returns the records read; with
// bad_line given, the number of the first line that is neither a record, a
// comment nor blank goes there (0 when there is none).
int walk_log(const char *text, size_t size, bool record, size_t *bad_line) {
    std::string line, next;
    size_t at = 0, number = 0;
    bool have_next = false;
    int applied = 0;
    auto bad = [&](size_t n) {
        if (bad_line && *bad_line == 0) *bad_line = n;
    };
    for (;;) {
        if (have_next) {
            line.swap(next);
            have_next = false;
        } else if (!next_line(text, size, &at, &line)) {
            break;
        }
        number++;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;  // blank, or a comment
        tokens t;
        if (!split(line.data(), line.size(), &t, 5)) {
            bad(number);
            continue;
        }
        bool ok = false;
        if (word_is(t, 0, "insn")) {
            ok = apply_insn(t, record);
        } else if (word_is(t, 0, "volatile")) {
            ok = apply_volatile(t, record);
        } else if (word_is(t, 0, "code")) {
            if (!next_line(text, size, &at, &next)) {
                bad(number);
                break;
            }
            if (next.compare(0, 5, "data ") != 0) {
                bad(number);
                have_next = true;  // an ordinary line after all
                continue;
            }
            ok = apply_code(t, next.data(), next.size(), record);
            number++;
            if (!ok) bad(number - 1);
            applied += ok;
            continue;
        }
        if (!ok) bad(number);
        applied += ok;
    }
    return applied;
}

// --- log writing ----------------------------------------------------------------

void append(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void append(std::string *out, const char *fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out->append(buf, n < 0 ? 0 : (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

void append_hex(std::string *out, const uint8_t *bytes, size_t n) {
    static const char DIGITS[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; i++) {
        out->push_back(DIGITS[bytes[i] >> 4]);
        out->push_back(DIGITS[bytes[i] & 15]);
    }
}

int log_text(const char *program, std::string *out) {
    std::string name = program ? program : "cyc_interp";
    if (name.size() > PROGRAM_MAX) name.resize(PROGRAM_MAX);
    for (char &c : name)
        if ((unsigned char)c < 0x20 || c == 0x7F) c = '?';
    *out = LOG_HEAD;
    *out += name;
    *out += LOG_HEAD_AFTER_NAME;
    int lines = 0;
    for (uint32_t i = 0; i < CODE_INDICES; i++) {
        const insn_list &l = cap_insn[i];
        for (uint32_t k = 0; k < l.count; k++) {
            append(out, "insn %04X ", index_addr(i));
            append_hex(out, l.items[k].bytes, l.items[k].len);
            append(out, " %u\n", l.items[k].count);
            lines++;
        }
    }
    for (uint32_t c = 0; c < CHUNKS; c++) {
        for (uint32_t k = 0; k < cap_chunk[c].count; k++) {
            const snapshot &s = cap_chunk[c].items[k];
            append(out, "code %04X %08X %u ", chunk_addr(c), hw_fnv1a(HW_FNV1A_BASIS, s.bytes, SNAP_BYTES), s.count);
            bool first = true;
            for (uint32_t off = 0; off < 1024; off++) {
                if (!(s.pcs[off >> 3] >> (off & 7) & 1)) continue;
                append(out, "%s%04X", first ? "" : ",", chunk_addr(c) + off);
                first = false;
            }
            *out += "\ndata ";
            append_hex(out, s.bytes, SNAP_BYTES);
            *out += "\n";
        }
    }
    for (uint32_t k = 0; k < cap_vol_cap; k++) {
        const vol_entry &e = cap_vol[k];
        if (e.used) append(out, "volatile %04X %02X %08X %u\n", e.address, e.value, e.image, e.count);
    }
    if (cap_dropped) append(out, LOG_DROPPED, cap_dropped);
    return lines;
}

uint32_t text_hash(const std::string &text) {
    return hw_fnv1a(HW_FNV1A_BASIS, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

}  // namespace

void cyc_ramview_power_on() {
    for (uint64_t &s : cyc_ramview_stats) s = 0;
    frame_validated = frame_entries = 0;
    cyc_ram_code_dirty = 0;
    prg_ram = hw_cart.mapper == 20;
    view_count = cyc_native_ram_view_count;
    free_index();
    std::memset(hw_code_watch, 0, sizeof hw_code_watch);
    hw_code_write = on_code_write;
    build_index();
    // Without an index the callback has nothing to look up.
    if (!watch_off) hw_code_write = no_code_write;
}

uint32_t cyc_ramview_count() { return cyc_ramview_usable; }

int cyc_ramview_find(uint16_t pc) {
    // The dispatcher asks at every interpreted step: without views, one test.
    if (cyc_ramview_usable == 0) return -1;
    const int32_t index = code_index(pc, prg_ram);
    if (index < 0 || !cand_off) return -1;
    const uint32_t from = cand_off[index], to = cand_off[index + 1];
    for (uint32_t k = from; k < to; k++)
        if (state[cand[k]] == CYC_VIEW_VALID) return (int)cand[k];
    for (uint32_t k = from; k < to; k++) {
        const uint32_t v = cand[k];
        if (state[v] != CYC_VIEW_UNKNOWN) continue;
        if (matches_memory(view_at(v))) {
            state[v] = CYC_VIEW_VALID;
            cyc_ramview_stats[2]++;
            frame_validated++;
            cyc_ring_push(CYC_RING_VIEW_VALID, pc, v);
            return (int)v;
        }
        state[v] = CYC_VIEW_INVALID;
        cyc_ramview_stats[3]++;
        cyc_ring_push(CYC_RING_VIEW_REJECT, pc, v);
    }
    return -1;
}

void cyc_ramview_run(int view) {
    do {
        cyc_ramview_stats[1]++;
        frame_entries++;
        cyc_ram_code_dirty = 0;
        view_at((uint32_t)view).run();
        if (cyc_ram_code_dirty) {
            cyc_ramview_stats[5]++;
            cyc_ring_push(CYC_RING_VIEW_EXIT, cpu.pc, (uint32_t)view);
        }
        if (hw_frame_done || cyc_hook_hit || cpu.jammed) return;
        view = cyc_ramview_find(cpu.pc);
    } while (view >= 0);
}

// The capture of one interpreted RAM-code instruction, out of line so that
// the per-instruction path stays small.
static CYC_NOINLINE void capture_interp(uint16_t pc) {
    const int32_t index = code_index(pc, prg_ram);
    if (index < 0 || (pc >= 0x0100 && pc <= 0x01FF)) return;
    uint8_t bytes[3];
    bytes[0] = peek(pc);
    const uint32_t len = cpu6502_op_length[bytes[0]];
    for (uint32_t k = 1; k < len; k++) bytes[k] = peek((uint16_t)(pc + k));
    add_insn((uint32_t)index, bytes, len, 1);
    add_group_pc((uint32_t)index >> 10, pc, nullptr, bytes, len, 1);
}

void cyc_ramview_interp(uint16_t pc) {
    cyc_ramview_stats[6]++;
    cyc_ring_push_ram_interp(pc, pc & 0xFC00u);
    if (capturing) capture_interp(pc);
}

void cyc_ramview_frame_end() {
    if (frame_validated || frame_entries)
        cyc_ring_push(CYC_RING_VIEW_FRAME, (uint16_t)(frame_validated < 0xFFFF ? frame_validated : 0xFFFF),
                      frame_entries);
    frame_validated = frame_entries = 0;
}

size_t cyc_ramview_validity_size() { return state ? view_count : 0; }

void cyc_ramview_validity_get(void *dst) {
    if (state) std::memcpy(dst, state, view_count);
}

void cyc_ramview_validity_set(const void *src) {
    if (state) std::memcpy(state, src, view_count);
}

void cyc_ramview_revalidate() {
    for (uint32_t v = 0; state && v < view_count; v++)
        if (state[v] != CYC_VIEW_UNUSABLE) state[v] = CYC_VIEW_UNKNOWN;
    cyc_ram_code_dirty = 0;
}

void cyc_ramview_list(FILE *f) {
    std::fputs("# RAM views: index hash first-last entries folded-bytes runs state\n", f);
    for (uint32_t v = 0; v < view_count; v++) {
        const cyc_native_ram_view &r = view_at(v);
        uint32_t bytes = 0;
        for (uint32_t s = 0; s < r.segment_count; s++) bytes += r.segments[s].len;
        // A view without entries shows $0000-$0000.
        const unsigned first = r.entry_count ? r.entries[0] : 0,
                       last = r.entry_count ? r.entries[r.entry_count - 1] : 0;
        std::fprintf(f, "view %u %08X %04X-%04X %u %u %u %s\n", v, r.hash, first, last, (unsigned)r.entry_count, bytes,
                     (unsigned)r.segment_count, state ? STATE_NAMES[state[v] & 3] : "-");
    }
}

void cyc_ramview_capture_start() {
    if (capturing) return;
    cap_insn = static_cast<insn_list *>(std::calloc(CODE_INDICES, sizeof(insn_list)));
    capturing = cap_insn != nullptr;
}

bool cyc_ramview_capturing() { return capturing != 0; }

void cyc_ramview_capture_discard() {
    for (uint32_t i = 0; cap_insn && i < CODE_INDICES; i++) std::free(cap_insn[i].items);
    std::free(cap_insn);
    cap_insn = nullptr;
    for (snapshot_list &c : cap_chunk) {
        std::free(c.items);
        c = snapshot_list{};
    }
    std::free(cap_vol);
    cap_vol = nullptr;
    cap_vol_cap = cap_vol_n = cap_insn_n = cap_dropped = 0;
    capturing = 0;
    known_path.clear();
}

int cyc_ramview_capture_merge(const char *text, size_t size) {
    if (!capturing || !text) return -1;
    return walk_log(text, size, true, nullptr);
}

bool cyc_ramview_capture_check(const char *text, size_t size, size_t *bad_line) {
    *bad_line = 0;
    if (size == 0) return true;
    std::string first;
    size_t at = 0;
    next_line(text, size, &at, &first);
    if (first.compare(0, std::string::npos, LOG_HEAD, std::strchr(LOG_HEAD, '\n') - LOG_HEAD) != 0) {
        *bad_line = 1;
        return false;
    }
    walk_log(text, size, false, bad_line);
    return *bad_line == 0;
}

uint64_t cyc_ramview_capture_log_bound() {
    // Every line as the writer makes it at its longest, each allowed a CR
    // before its LF (a log that passed through a Windows editor):
    // "insn ADDR BYTES COUNT": 4 address digits, 3 bytes, a 10-digit count;
    // "code ADDR HASH COUNT PCS" with all 1,024 PCs of the chunk and its
    // "data" line of 1,026 bytes, for 256 snapshots of each chunk;
    // "volatile ADDR VALUE IMAGE COUNT"; the header with the longest name
    // and the dropped line with a 10-digit count.
    const uint64_t insn = 5 + 4 + 1 + 6 + 1 + 10 + 2;
    const uint64_t code = 5 + 4 + 1 + 8 + 1 + 10 + 1 + (1024 * 4 + 1023) + 2;
    const uint64_t data = 5 + 2 * SNAP_BYTES + 2;
    const uint64_t vol = 9 + 4 + 1 + 2 + 1 + 8 + 1 + 10 + 2;
    const uint64_t head = (sizeof LOG_HEAD - 1) + PROGRAM_MAX + (sizeof LOG_HEAD_AFTER_NAME - 1) + 3;
    const uint64_t dropped = (sizeof LOG_DROPPED - 1) - 2 + 10 + 1;
    return head + INSN_TOTAL_MAX * insn + uint64_t(CHUNKS) * SNAPS_PER_CHUNK * (code + data) + VOLATILE_MAX * vol +
           dropped;
}

// Merges the log at path unless this process merged or wrote it last:
// CYC_READ_OK, CYC_READ_CANNOT_OPEN when there is none, or the failure
// (nothing merged).
static int merge_file(const char *path) {
    std::vector<uint8_t> bytes;
    const int read = cyc_read_file_bounded(path, cyc_ramview_capture_log_bound(), &bytes);
    if (read != CYC_READ_OK) return read;
    const std::string old(bytes.begin(), bytes.end());
    if (!(known_path == path && old.size() == known_size && text_hash(old) == known_hash)) {
        cyc_ramview_capture_merge(old.data(), old.size());
        known_path = path;
        known_size = old.size();
        known_hash = text_hash(old);
    }
    return CYC_READ_OK;
}

int cyc_ramview_capture_text(const char *program, std::string *out) {
    if (!capturing) return -1;
    return log_text(program, out);
}

int cyc_ramview_capture_write(const char *path, const char *program) {
    if (!capturing || !path) return -1;
    // A log that is there but cannot be merged whole is kept as it is.
    const int merged = merge_file(path);
    if (merged != CYC_READ_OK && merged != CYC_READ_CANNOT_OPEN) return -1;
    std::string text;
    const int lines = log_text(program, &text);
    if (!cyc_file_replace(path, text.data(), text.size())) return -1;
    known_path = path;
    known_size = text.size();
    known_hash = text_hash(text);
    return lines;
}
