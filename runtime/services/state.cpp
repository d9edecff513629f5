// The save-state image and state files. The writer appends the live records
// as sections to one growable buffer; the reader walks the sections of an
// untrusted image into a table, runs every check against the running machine
// and only then copies each record into place.
#include "runtime/services/state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generated/native.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/cart_memory.h"
#include "runtime/cart/cart_restore.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/core/apu.h"
#include "runtime/core/checksum.h"
#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/file_read.h"
#include "runtime/core/file_replace.h"
#include "runtime/core/interp.h"
#include "runtime/core/machine.h"
#include "runtime/core/ramview.h"
#include "runtime/core/run.h"
#include "runtime/picture/ppu.h"
#include "runtime/services/hooks.h"
#include "runtime/services/registry.h"
#include "runtime/services/ring.h"
#include "runtime/services/snapshot.h"
#include "runtime/services/trace.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are saved as they lie in memory, little-endian");

static constexpr uint32_t tag_of(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

static constexpr uint32_t TAG_CPU = tag_of("CPU "), TAG_HW = tag_of("HW  "), TAG_TIME = tag_of("TIME"),
                          TAG_REGN = tag_of("REGN"), TAG_ZAPP = tag_of("ZAPP"), TAG_CART = tag_of("CART"),
                          TAG_CHRR = tag_of("CHRR"), TAG_PPU = tag_of("PPU "), TAG_PICI = tag_of("PICI"),
                          TAG_PICL = tag_of("PICL"), TAG_PICB = tag_of("PICB"), TAG_APU = tag_of("APU "),
                          TAG_TRAC = tag_of("TRAC"), TAG_FDSM = tag_of("FDSM"), TAG_FDSH = tag_of("FDSH"),
                          TAG_HOST = tag_of("HOST"), TAG_MOD = tag_of("MOD "), TAG_END = tag_of("END ");

static constexpr size_t MIB = 1048576;
static constexpr size_t MOD_ID = 64;  // the id field before a hook's payload
static constexpr int MAX_SECTIONS = 256;

static constexpr size_t TRAC_SIZE = 12;

// The cartridge record a load checks before anything is applied. Like the
// section table, it lives for the whole run: a load allocates none of its
// 130 KB, so a refused load costs no more than its checks.
static hw_cart_state s_cart_stage;

static cyc_state_host s_state_host;

// A save or a load runs: the callbacks of the host and the hooks run inside
// it, and a load from there would replace the machine (and the section
// table) under the outer one.
static bool s_busy;

void cyc_state_set_host(const cyc_state_host *host) { s_state_host = host ? *host : cyc_state_host{}; }

static void put_message(char *err, size_t err_size, const char *text) {
    if (err && err_size) std::snprintf(err, err_size, "%s", text);
}

// A message that carries a hook's id, formatted into text first.
typedef char id_text[160];
static const char *id_message(id_text &text, const char *format, const char *id) {
    std::snprintf(text, sizeof text, format, id);
    return text;
}

// ---------------------------------------------------------------------------
// Identity of the machine an image belongs to

static size_t apu_size() {
    size_t n = 0;
    apu_state_ptr(&n);
    return n;
}

static size_t fds_hle_size() {
    size_t n = 0;
    fds_hle_state_ptr(&n);
    return n;
}

// The start of the layout signature: the build's records saved whole, by
// size, and a revision raised whenever a field moves inside one of them.
static constexpr uint32_t LAYOUT_REVISION = 1;
static constexpr uint32_t layout_base() {
    const uint32_t sizes[] = {LAYOUT_REVISION,
                              uint32_t(sizeof(cpu_state)),
                              uint32_t(sizeof(hw_state)),
                              uint32_t(sizeof(hw_extra_timing_state)),
                              uint32_t(sizeof(hw_region_timing_state)),
                              uint32_t(sizeof(hw_zapper_state)),
                              uint32_t(sizeof(hw_cart_state)),
                              uint32_t(sizeof(ppu_state)),
                              uint32_t(sizeof(hw_frame_index)),
                              uint32_t(sizeof(hw_frame_lines)),
                              uint32_t(sizeof(hw_frame_bg))};
    uint32_t h = HW_FNV1A_BASIS;
    for (uint32_t v : sizes) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        h = hw_fnv1a(h, b, 4);
    }
    return h;
}

static uint32_t layout_signature() {
    const uint64_t values[4] = {apu_size(), fds_hle_size(), 6, cyc_native_ram_view_count};
    uint8_t bytes[32];
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 8; k++) bytes[i * 8 + k] = uint8_t(values[i] >> (8 * k));
    return hw_fnv1a(layout_base(), bytes, sizeof bytes);
}

static uint32_t program_name_crc() {
    const char *name = cyc_native_program_name;
    if (!name || !*name) return 0;
    return hw_crc32(0, reinterpret_cast<const uint8_t *>(name), std::strlen(name));
}

// ---------------------------------------------------------------------------
// Sections of units that only some machines have

// One section a unit adds while it is present: its writer (the size when
// dst is null), its check against the running unit and its apply.
struct unit_section {
    uint32_t tag;
    bool (*present)();
    size_t (*save)(uint8_t *dst, size_t capacity);
    bool (*check)(const uint8_t *data, size_t length);
    void (*apply)(const uint8_t *data, size_t length);
    const char *mismatch;  // present, but the section is missing or refused
    const char *stray;     // not present, but the image has the section
};

static bool fdsm_check(const uint8_t *data, size_t length) { return fds_media_deserialize(data, length, false); }
static void fdsm_apply(const uint8_t *data, size_t length) { fds_media_deserialize(data, length, true); }

static size_t fdsh_save(uint8_t *dst, size_t capacity) {
    size_t n = 0;
    const void *rec = fds_hle_state_ptr(&n);
    if (dst && capacity >= n) std::memcpy(dst, rec, n);
    return n;
}
static bool fdsh_check(const uint8_t *, size_t length) { return length == fds_hle_size(); }
// The assistant's configuration (its first 6 bytes) belongs to the host.
static void fdsh_apply(const uint8_t *data, size_t length) { fds_hle_state_put(data, length); }

static const char *const DISK_MISMATCH = "save state of another disk image or FDS options";
static const char *const DISK_STRAY = "save state of a disk program";

// The one place a unit with a section of its own adds it, in image order.
static const unit_section UNIT_SECTIONS[] = {
    {TAG_FDSM, cyc_is_fds, fds_media_serialize, fdsm_check, fdsm_apply, DISK_MISMATCH, DISK_STRAY},
    {TAG_FDSH, cyc_is_fds, fdsh_save, fdsh_check, fdsh_apply, DISK_MISMATCH, DISK_STRAY},
};

// ---------------------------------------------------------------------------
// Writing

struct state_writer {
    uint8_t *data;
    size_t used;
    size_t capacity;
    bool failed;
};

static void writer_append(state_writer &w, const void *bytes, size_t n) {
    if (w.failed) return;
    if (w.used + n > w.capacity) {
        size_t cap = w.capacity ? w.capacity : MIB;
        while (cap < w.used + n) cap *= 2;
        uint8_t *grown = static_cast<uint8_t *>(std::realloc(w.data, cap));
        if (!grown) {
            w.failed = true;
            return;
        }
        w.data = grown;
        w.capacity = cap;
    }
    if (n) std::memcpy(w.data + w.used, bytes, n);
    w.used += n;
}

static void chunk(state_writer &w, uint32_t tag, const void *data, size_t length) {
    const uint32_t len = uint32_t(length);
    writer_append(w, &tag, 4);
    writer_append(w, &len, 4);
    writer_append(w, data, length);
}

// A section whose writer reports its size first; false when no block for it.
static bool chunk_sized(state_writer &w, uint32_t tag, size_t (*save)(uint8_t *, size_t)) {
    const size_t n = save(nullptr, 0);
    uint8_t *block = static_cast<uint8_t *>(std::malloc(n ? n : 1));
    if (!block) return false;
    save(block, n);
    chunk(w, tag, block, n);
    std::free(block);
    return true;
}

static uint32_t written_version() {
    if (hw_region_timing.pal == 1) return 4;
    return hw_zapper.port != 0 ? 3 : 2;
}

// Everything but the host and the hooks; false when a block could not be had.
static bool save_machine(state_writer &w) {
    chunk(w, TAG_CPU, &cpu, sizeof cpu);
    chunk(w, TAG_HW, &hw, sizeof hw);
    chunk(w, TAG_TIME, &hw_extra_timing, sizeof hw_extra_timing);
    if (hw_region_timing.pal == 1) chunk(w, TAG_REGN, &hw_region_timing, sizeof hw_region_timing);
    if (hw_zapper.port != 0) chunk(w, TAG_ZAPP, &hw_zapper, sizeof hw_zapper);
    // The cartridge without its buffer pointers, zeroed where they landed.
    const size_t cart_at = w.used + sizeof(cyc_state_section);
    chunk(w, TAG_CART, &hw_cart, sizeof hw_cart);
    if (!w.failed) {
        uint8_t *const none = nullptr;
        std::memcpy(w.data + cart_at + offsetof(hw_cart_state, prg_data), &none, sizeof none);
        std::memcpy(w.data + cart_at + offsetof(hw_cart_state, chr_data), &none, sizeof none);
    }
    if (hw_cart.chr_ram_size) chunk(w, TAG_CHRR, hw_cart.chr_data + hw_cart.chr_ram_offset, hw_cart.chr_ram_size);
    chunk(w, TAG_PPU, &ppu, sizeof ppu);
    chunk(w, TAG_PICI, hw_frame_index, sizeof hw_frame_index);
    chunk(w, TAG_PICL, hw_frame_lines, sizeof hw_frame_lines);
    chunk(w, TAG_PICB, hw_frame_bg, sizeof hw_frame_bg);
    size_t n = 0;
    const void *apu_rec = apu_state_ptr(&n);
    chunk(w, TAG_APU, apu_rec, n);
    uint8_t trac[TRAC_SIZE];
    std::memcpy(trac, &cyc_trace_hash, 8);
    std::memcpy(trac + 8, &cyc_trace_cycle, 4);
    chunk(w, TAG_TRAC, trac, sizeof trac);
    for (const unit_section &u : UNIT_SECTIONS)
        if (u.present() && !chunk_sized(w, u.tag, u.save)) return false;
    return true;
}

static bool save_host(state_writer &w, char *err, size_t err_size) {
    if (!s_state_host.save) return true;
    const size_t n = s_state_host.save(nullptr, 0);
    uint8_t *block = n > CYC_STATE_HOST_MAX ? nullptr : static_cast<uint8_t *>(std::malloc(n ? n : 1));
    const bool ok = block && s_state_host.save(block, n) == n;
    if (ok) chunk(w, TAG_HOST, block, n);
    std::free(block);
    if (!ok) put_message(err, err_size, "host section failed");
    return ok;
}

static bool save_hooks(state_writer &w, char *err, size_t err_size) {
    uint8_t *scratch = static_cast<uint8_t *>(std::malloc(MIB + MOD_ID));
    if (!scratch) {
        put_message(err, err_size, "out of memory");
        return false;
    }
    bool ok = true;
    for (int i = 0; ok && i < nes_mod_savestate_hook_count(); i++) {
        const char *id = nes_mod_savestate_hook_id_at(i);
        const nes_mod_savestate_save_fn save = nes_mod_savestate_hook_get_at(i);
        if (!id || !save) continue;
        std::memset(scratch, 0, MOD_ID);
        std::memcpy(scratch, id, strnlen(id, MOD_ID - 1));
        const size_t n = save(scratch + MOD_ID, MIB);
        if (n > MIB) {
            id_text text;
            put_message(err, err_size, id_message(text, "mod state '%s' does not fit; nothing saved", id));
            ok = false;
        } else {
            chunk(w, TAG_MOD, scratch, n + MOD_ID);
        }
    }
    std::free(scratch);
    return ok;
}

// A save or load the machine cannot take now: one line on standard error
// and the caller's message.
static bool refuse(const char *line, const char *message, char *err, size_t err_size) {
    std::fputs(line, stderr);
    put_message(err, err_size, message);
    return false;
}

static bool state_save(uint8_t **image, size_t *size, char *err, size_t err_size) {
    if (!image || !size) {
        put_message(err, err_size, "nowhere to put the save state");
        return false;
    }
    cyc_state_header head{};
    std::memcpy(head.magic, "CYCSTATE", 8);
    head.version = written_version();
    head.prg_hash = cyc_prg_hash();
    head.cart_hash = cyc_native_cart_hash;
    head.layout = layout_signature();
    head.name_crc = program_name_crc();
    head.frame = cyc_ring_frame;

    state_writer w{};
    writer_append(w, &head, sizeof head);
    bool ok = save_machine(w);
    if (!ok) put_message(err, err_size, "out of memory");
    ok = ok && save_host(w, err, err_size) && save_hooks(w, err, err_size);
    if (ok) {
        chunk(w, TAG_END, nullptr, 0);
        if (w.failed) {
            put_message(err, err_size, "out of memory");
            ok = false;
        }
    }
    if (!ok) {
        std::free(w.data);
        return false;
    }
    *image = w.data;
    *size = w.used;
    cyc_ring_push_len(CYC_RING_STATE, 0, cyc_ring_frame, uint32_t(w.used));
    return true;
}

// A save inside a save or a load is harmless: it reads the machine and
// builds an image of its own. Inside an isolated scope the machine is the
// scope's, which its end throws away. Inside an instruction (from a hook the
// CPU calls there) the instruction is part way through: an image starts at
// an instruction boundary, and would make it again.
bool cyc_state_save(uint8_t **image, size_t *size, char *err, size_t err_size) {
    if (cyc_mod_isolated())
        return refuse("[cyc state] cyc_state_save inside an isolated scope\n",
                      "saving is refused inside an isolated scope", err, err_size);
    if (cyc_cpu_refuse_inside("state", "cyc_state_save")) {
        put_message(err, err_size, "saving is refused inside an instruction");
        return false;
    }
    const bool outer = !s_busy;
    s_busy = true;
    const bool ok = state_save(image, size, err, err_size);
    if (outer) s_busy = false;
    return ok;
}

// ---------------------------------------------------------------------------
// Reading

struct state_entry {
    uint32_t tag;
    uint32_t length;
    const uint8_t *data;  // inside the caller's image
};

struct state_reader {
    state_entry *entries;
    int count;
    uint32_t version;
    // The checked cartridge record, aligned for reading its fields.
    hw_cart_state *cart;
    // What the image says of the extra lines, the light gun and the region,
    // or their values when it has no section for them.
    hw_extra_timing_state extra;
    hw_zapper_state zapper;
    hw_region_timing_state region;
};

static const state_entry *find_first(const state_reader &r, uint32_t tag) {
    for (int i = 0; i < r.count; i++)
        if (r.entries[i].tag == tag) return &r.entries[i];
    return nullptr;
}

// The hook's section: the last "MOD " section carrying its id.
static const state_entry *find_mod(const state_reader &r, const char *id) {
    const state_entry *found = nullptr;
    for (int i = 0; i < r.count; i++) {
        const state_entry &e = r.entries[i];
        if (e.tag != TAG_MOD || e.length < MOD_ID) continue;
        if (std::strncmp(reinterpret_cast<const char *>(e.data), id, MOD_ID) == 0) found = &e;
    }
    return found;
}

static uint32_t read32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

static uint16_t read16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

static bool zero_bytes(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i]) return false;
    return true;
}

// Walks the sections from offset 32 into the table; the message of the
// first fault, or null.
static const char *walk_sections(state_reader &r, const uint8_t *image, size_t size) {
    size_t at = sizeof(cyc_state_header);
    for (;;) {
        if (size - at < sizeof(cyc_state_section)) return "truncated save state";
        const uint32_t tag = read32(image + at), length = read32(image + at + 4);
        at += sizeof(cyc_state_section);
        if (size - at < length) return "truncated save state";
        if (tag == TAG_END) {
            if (size - at != length) return "trailing bytes after the save state";
            return nullptr;
        }
        if (r.count == MAX_SECTIONS - 1) return "truncated save state";
        r.entries[r.count++] = state_entry{tag, length, image + at};
        at += length;
    }
}

// Each record section present once at least, with exactly its length.
static bool sections_match(const state_reader &r) {
    if (r.count == 0) return false;
    const struct {
        uint32_t tag;
        size_t length;
    } required[] = {{TAG_CPU, sizeof(cpu_state)},        {TAG_HW, sizeof(hw_state)},
                    {TAG_CART, sizeof(hw_cart_state)},   {TAG_PPU, sizeof(ppu_state)},
                    {TAG_PICI, sizeof(hw_frame_index)},  {TAG_PICL, sizeof(hw_frame_lines)},
                    {TAG_PICB, sizeof(hw_frame_bg)},     {TAG_APU, apu_size()},
                    {TAG_TRAC, TRAC_SIZE}};
    for (const auto &q : required) {
        const state_entry *e = find_first(r, q.tag);
        if (!e || e->length != q.length) return false;
    }
    const state_entry *chrr = find_first(r, TAG_CHRR);
    if (hw_cart.chr_ram_size == 0) return chrr == nullptr;
    return chrr && chrr->length == hw_cart.chr_ram_size;
}

static bool extra_timing_valid(state_reader &r) {
    const state_entry *e = find_first(r, TAG_TIME);
    if (r.version == 1) return e == nullptr;
    if (!e || e->length != sizeof(hw_extra_timing_state)) return false;
    const uint16_t scanlines = read16(e->data), line = read16(e->data + 2);
    const uint8_t active = e->data[4];
    if (scanlines >= 263 || line > 262 || active > 1 || !zero_bytes(e->data + 5, 3)) return false;
    if (scanlines != 0 && !cyc_extra_scanlines_supported()) return false;
    if ((active != 0) != (line != 0)) return false;
    r.extra.scanlines = scanlines;
    r.extra.line = line;
    r.extra.active = active;
    return true;
}

static bool zapper_valid(state_reader &r) {
    const state_entry *e = find_first(r, TAG_ZAPP);
    if (r.version <= 2 && e) return false;
    if (r.version == 3 && !e) return false;
    if (!e) {
        r.zapper.x = r.zapper.y = -1;
        return true;
    }
    if (e->length != sizeof(hw_zapper_state)) return false;
    hw_zapper_state z;
    std::memcpy(&z, e->data, sizeof z);
    if ((z.port != 1 && z.port != 2) || z.trigger > 1 || z.pad0[0] || z.pad0[1]) return false;
    const bool unaimed = z.x == -1 && z.y == -1;
    if (!unaimed && !(uint16_t(z.x) < 256 && uint16_t(z.y) < 240)) return false;
    if (z.light_until > z.counter && z.light_until - z.counter >= 6821) return false;
    r.zapper = z;
    return true;
}

// The region, and the clock and picture positions it bounds: a tick past the
// cycle's last, an alignment past 3 or a picture position outside the frame
// would run the clock or the picture unit outside their cycles.
static bool region_valid(state_reader &r) {
    const state_entry *e = find_first(r, TAG_REGN);
    if (r.version <= 3) {
        if (e || hw_region_timing.pal != 0) return false;
    } else {
        if (!e || e->length != sizeof(hw_region_timing_state)) return false;
        if (e->data[0] != 1 || hw_region_timing.pal != 1 || e->data[1] > 4 || !zero_bytes(e->data + 2, 6))
            return false;
        r.region.pal = 1;
        r.region.phase = e->data[1];
    }
    const bool pal = r.region.pal == 1;
    const uint8_t *hw_rec = find_first(r, TAG_HW)->data;
    const uint8_t *ppu_rec = find_first(r, TAG_PPU)->data;
    const unsigned last_tick = pal ? HW_LAST_TICK_PAL + 1 : HW_LAST_TICK_NTSC + 1;
    return hw_rec[0] <= last_tick && hw_rec[1] <= 3 && read16(ppu_rec) <= (pal ? 311 : 261) &&
           read16(ppu_rec + 2) <= 340;
}

// A record section in an aligned copy, for its unit's check.
template <typename T>
static T record_of(const state_reader &r, uint32_t tag) {
    T rec;
    std::memcpy(&rec, find_first(r, tag)->data, sizeof rec);
    return rec;
}

// The CPU, bus, picture and audio records against the values their units
// can reach, each by its unit's own rule; the message of the first refused,
// or null.
static const char *unit_records_valid(const state_reader &r) {
    if (!cpu_record_valid(record_of<cpu_state>(r, TAG_CPU))) return "invalid CPU state";
    if (!hw_record_valid(record_of<hw_state>(r, TAG_HW))) return "invalid clock or bus state";
    if (!ppu_record_valid(record_of<ppu_state>(r, TAG_PPU))) return "invalid picture unit state";
    if (!apu_record_valid(record_of<apu_state>(r, TAG_APU))) return "invalid audio unit state";
    return nullptr;
}

// The cartridge record in an aligned block, fitted to the loaded cartridge.
static bool cart_valid(state_reader &r) {
    std::memcpy(r.cart, find_first(r, TAG_CART)->data, sizeof(hw_cart_state));
    return hw_cart_record_fits(*r.cart);
}

static const char *units_valid(const state_reader &r) {
    for (const unit_section &u : UNIT_SECTIONS) {
        const state_entry *e = find_first(r, u.tag);
        if (!u.present()) {
            if (e) return u.stray;
        } else if (!e || !u.check(e->data, e->length)) {
            return u.mismatch;
        }
    }
    return nullptr;
}

static bool host_valid(const state_reader &r) {
    const state_entry *e = find_first(r, TAG_HOST);
    if (!s_state_host.load) return e == nullptr;
    return e && s_state_host.load(e->data, e->length, false);
}

// The payload of hook id's section, or (null, 0) when the image has none.
static void mod_payload(const state_reader &r, const char *id, const uint8_t *&data, size_t &size) {
    const state_entry *e = find_mod(r, id);
    data = e ? e->data + MOD_ID : nullptr;
    size = e ? e->length - MOD_ID : 0;
}

// Check 15: the id of the first hook whose validator refuses, or null.
static const char *hooks_valid(const state_reader &r) {
    for (int i = 0; i < nes_mod_savestate_hook_count(); i++) {
        const nes_mod_savestate_validate_fn validate = nes_mod_savestate_hook_validate_at(i);
        const char *id = nes_mod_savestate_hook_id_at(i);
        if (!validate || !id) continue;
        const uint8_t *data;
        size_t size;
        mod_payload(r, id, data, size);
        if (!validate(data, size)) return id;
    }
    return nullptr;
}

// Every check in order; the message of the first that fails, or null.
static const char *check_image(state_reader &r, const uint8_t *image, size_t size, id_text &text) {
    if (!image || size < sizeof(cyc_state_header) || std::memcmp(image, "CYCSTATE", 8) != 0)
        return "not a save state";
    cyc_state_header head;
    std::memcpy(&head, image, sizeof head);
    if (head.version < 1 || head.version > 4) return "save state of another version";
    r.version = head.version;
    if (head.prg_hash != cyc_prg_hash() || head.cart_hash != cyc_native_cart_hash ||
        head.name_crc != program_name_crc())
        return "save state of another program";
    if (head.layout != layout_signature()) return "save state of another build";
    if (size < sizeof head + sizeof(cyc_state_section)) return "truncated save state";
    if (const char *fault = walk_sections(r, image, size)) return fault;
    if (!sections_match(r)) return "save state sections do not match this machine";
    if (!extra_timing_valid(r)) return "invalid CPU budget enhancement state";
    if (!zapper_valid(r)) return "invalid Zapper state";
    if (!region_valid(r)) return "save state has incompatible region or invalid clock phase";
    if (const char *fault = unit_records_valid(r)) return fault;
    if (!cart_valid(r)) return "invalid cartridge state";
    if (const char *fault = units_valid(r)) return fault;
    if (!host_valid(r)) return "save state's host section does not match this host";
    if (const char *id = hooks_valid(r)) return id_message(text, "mod state '%s' is incompatible; nothing loaded", id);
    return nullptr;
}

static void copy_section(const state_reader &r, uint32_t tag, void *dst) {
    const state_entry *e = find_first(r, tag);
    std::memcpy(dst, e->data, e->length);
}

static void apply_image(const state_reader &r, const cyc_state_header &head) {
    copy_section(r, TAG_CPU, &cpu);
    copy_section(r, TAG_HW, &hw);
    hw_extra_timing = r.extra;
    hw_zapper = r.zapper;
    hw_region_timing = r.region;
    hw_cart_record_put(*r.cart);
    if (const state_entry *chrr = find_first(r, TAG_CHRR))
        std::memcpy(hw_cart.chr_data + hw_cart.chr_ram_offset, chrr->data, chrr->length);
    copy_section(r, TAG_PPU, &ppu);
    copy_section(r, TAG_PICI, hw_frame_index);
    copy_section(r, TAG_PICL, hw_frame_lines);
    copy_section(r, TAG_PICB, hw_frame_bg);
    copy_section(r, TAG_APU, apu_state_ptr(nullptr));
    const uint8_t *trac = find_first(r, TAG_TRAC)->data;
    std::memcpy(&cyc_trace_hash, trac, 8);
    std::memcpy(&cyc_trace_cycle, trac + 8, 4);
    for (const unit_section &u : UNIT_SECTIONS) {
        const state_entry *e = find_first(r, u.tag);
        if (u.present()) u.apply(e->data, e->length);
    }
    // The units drop what they derived from the records they had.
    ppu_state_reloaded();
    hw_cart_sound_reloaded();
    cyc_ramview_revalidate();
    hw_frame_end_hit = hw_observe_hit = hw_frame_done = 0;
    cyc_hook_passed = -1;
    cyc_hook_hit = false;
    cyc_ring_frame = head.frame;
    if (s_state_host.load) {
        const state_entry *e = find_first(r, TAG_HOST);
        s_state_host.load(e->data, e->length, true);
    }
    for (int i = 0; i < nes_mod_savestate_hook_count(); i++) {
        const char *id = nes_mod_savestate_hook_id_at(i);
        const nes_mod_savestate_set_fn set = nes_mod_savestate_hook_find_set(id);
        if (!set) continue;
        const uint8_t *data;
        size_t size;
        mod_payload(r, id, data, size);
        if (!set(data, size)) std::fprintf(stderr, "[cyc state] mod '%s' did not take its state\n", id);
    }
}

static bool state_load(const uint8_t *image, size_t size, char *err, size_t err_size) {
    // The section table, kept for the whole run like s_cart_stage.
    static state_entry entries[MAX_SECTIONS];
    state_reader r{};
    r.entries = entries;
    r.cart = &s_cart_stage;
    id_text text;
    const char *fault = check_image(r, image, size, text);
    if (fault) {
        put_message(err, err_size, fault);
        cyc_ring_push_len(CYC_RING_STATE, 2, cyc_ring_frame, 0);
    } else {
        cyc_state_header head;
        std::memcpy(&head, image, sizeof head);
        apply_image(r, head);
        cyc_ring_push_len(CYC_RING_STATE, 1, cyc_ring_frame, uint32_t(size));
    }
    return fault == nullptr;
}

// Inside an isolated scope a load would be undone by the scope's end; inside
// a save or a load it would replace the machine under it; inside an
// instruction the rest of the instruction, held in its caller's locals,
// would run on the loaded machine.
bool cyc_state_load(const uint8_t *image, size_t size, char *err, size_t err_size) {
    if (cyc_mod_isolated())
        return refuse("[cyc state] cyc_state_load inside an isolated scope\n",
                      "loading is refused inside an isolated scope", err, err_size);
    if (cyc_cpu_refuse_inside("state", "cyc_state_load")) {
        put_message(err, err_size, "loading is refused inside an instruction");
        return false;
    }
    if (s_busy)
        return refuse("[cyc state] cyc_state_load inside a save or load of a state\n",
                      "loading is refused inside a save or load", err, err_size);
    s_busy = true;
    const bool ok = state_load(image, size, err, err_size);
    s_busy = false;
    return ok;
}

// ---------------------------------------------------------------------------
// State files

bool cyc_state_save_file(const char *path, char *err, size_t err_size) {
    uint8_t *image = nullptr;
    size_t size = 0;
    if (!path) {
        put_message(err, err_size, "cannot write the save state file");
        return false;
    }
    if (!cyc_state_save(&image, &size, err, err_size)) return false;
    const bool ok = cyc_file_replace(path, image, size);
    std::free(image);
    if (!ok) put_message(err, err_size, "cannot write the save state file");
    return ok;
}

uint64_t cyc_state_image_bound() {
    // The header and "END ", then every section the writer can emit with its
    // 8-byte head: the fixed records (REGN and ZAPP counted as if present),
    // CHRR and the disk sections at the sizes the running cartridge and
    // media give them (a load demands exactly these), the host section at
    // its cap, and one MOD section (id and payload at their caps) for each
    // hook the registry can hold; sections of hooks registered since the
    // save are simply ignored by a load, so the registry's capacity counts,
    // not its present count.
    const uint64_t head = sizeof(cyc_state_section);
    uint64_t n = sizeof(cyc_state_header) + head;
    const uint64_t records[] = {sizeof cpu, sizeof hw, sizeof hw_extra_timing, sizeof hw_region_timing,
                                sizeof hw_zapper, sizeof(hw_cart_state), hw_cart.chr_ram_size, sizeof ppu,
                                sizeof hw_frame_index, sizeof hw_frame_lines, sizeof hw_frame_bg, apu_size(),
                                TRAC_SIZE, CYC_STATE_HOST_MAX};
    for (uint64_t r : records) n += head + r;
    for (const unit_section &u : UNIT_SECTIONS)
        if (u.present()) n += head + u.save(nullptr, 0);
    return n + uint64_t(NES_MOD_SAVESTATE_HOOKS_MAX) * (head + MOD_ID + MIB);
}

bool cyc_state_load_file(const char *path, char *err, size_t err_size) {
    std::vector<uint8_t> image;
    const int read = path ? cyc_read_file_bounded(path, cyc_state_image_bound(), &image) : CYC_READ_CANNOT_OPEN;
    if (read == CYC_READ_CANNOT_OPEN) {
        put_message(err, err_size, "no save state there");
        return false;
    }
    if (read == CYC_READ_TOO_LARGE) {
        put_message(err, err_size, "file larger than any save state");
        return false;
    }
    if (read != CYC_READ_OK || image.empty()) {
        put_message(err, err_size, "cannot read the save state file");
        return false;
    }
    return cyc_state_load(image.data(), image.size(), err, err_size);
}
