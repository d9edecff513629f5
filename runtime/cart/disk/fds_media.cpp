// The disk media: one bitstream per side built at load, the inserted side,
// the count of what the drive changed, and the media's snapshot, save-state
// and hash forms. Serialized media is untrusted: each length is checked
// against what remains before it is used, and an apply allocates every
// replacement before anything changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds_internal.h"
#include "runtime/core/checksum.h"
#include "runtime/core/interp.h"
#include "runtime/services/ring.h"
#include "runtime/services/trace.h"

// The media starts with no disk and the drive empty.
fds_media_state fds_media = [] {
    fds_media_state m{};
    m.side = -1;
    return m;
}();

namespace {

constexpr uint64_t FNV64_PRIME = 0x100000001B3ull;
// Header offsets: options 0-19, side count 20, side 24, has_crc 28, write_hash 32, disk_writes 40,
// generation 48, writing 56, run fields 60-91.
constexpr size_t SERIAL_HEADER = 96;
// Per side: base length, base CRC-32, stream length, then the stream.
constexpr size_t SIDE_HEADER = 12;

// Reason for the last refused load; cleared by a successful load.
char load_refusal[128] = "";

bool refuse_load(const char* why) {
    std::snprintf(load_refusal, sizeof load_refusal, "%s", why);
    return false;
}

// count must be the number of entries the array was allocated with.
void free_sides(fds_side* sides, uint32_t count) {
    if (!sides) return;
    for (uint32_t i = 0; i < count; i++) {
        std::free(sides[i].stream);
        std::free(sides[i].base);
    }
    std::free(sides);
}

// Identifies a disk in the serialized form; an empty base gives 0.
uint32_t base_crc(const fds_side& s) { return s.base_len ? hw_crc32(0, s.base, s.base_len) : 0; }

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

// The options as the serialized header holds them (offsets 0-19).
void put_options(uint8_t* p, const cyc_fds_options& o) {
    put32(p, o.profile);
    put32(p + 4, o.fixed_crc);
    put32(p + 8, o.write_offset);
    p[12] = o.report_bad_crc;
    p[13] = o.write_protect;
    p[14] = o.force_raw;
    p[15] = o.reserved;
    // initial_side is stored as its 32-bit pattern, so -1 becomes $FFFFFFFF.
    put32(p + 16, uint32_t(o.initial_side));
}

// A side index at or past side_count counts as no disk.
bool side_inserted() { return fds_media.side >= 0 && uint32_t(fds_media.side) < fds_media.side_count; }

}  // namespace

void fds_media_push_side(unsigned source) {
    cyc_ring_push(CYC_RING_FDS_SIDE, uint16_t(source), fds_media.side < 0 ? 255u : uint32_t(fds_media.side));
}

void cyc_fds_default_options(cyc_fds_options* options) {
    // Zeroed options leave initial_side at 0, so a load with them inserts side 0.
    if (options) std::memset(options, 0, sizeof *options);
}

// Not from a hook the CPU calls inside an instruction: the drive would go on
// with the rest of it on another disk.
bool cyc_fds_load_media(const uint8_t* image, size_t size, const cyc_fds_options* options) {
    if (cyc_cpu_refuse_inside("cart", "cyc_fds_load_media"))
        return refuse_load("disk image loading is refused inside an instruction");
    cyc_fds_options opt{};
    if (options) opt = *options;
    fds_image_layout im;
    if (!fds_image_detect(image, size, opt.force_raw != 0, &im)) return refuse_load("not a disk image");
    // Any nonzero profile builds strict sides; fixed CRCs need fixed_crc exactly 1.
    const bool strict = opt.profile != 0;
    const bool fixed = opt.fixed_crc == 1;
    // Every side measured before anything is allocated.
    std::vector<uint32_t> lengths(im.sides);
    for (uint32_t i = 0; i < im.sides; i++) {
        // A null buffer with capacity 0 measures, so oversized sides are refused before any
        // allocation.
        lengths[i] = nes_fds_side_stream(im, i, strict, fixed, nullptr, 0);
        if (lengths[i] > CYC_FDS_SIDE_STREAM_MAX) {
            std::snprintf(load_refusal, sizeof load_refusal,
                          "disk side %u would be a bitstream of %u bytes; one disk side holds at most %u",
                          unsigned(i), unsigned(lengths[i]), unsigned(CYC_FDS_SIDE_STREAM_MAX));
            return false;
        }
    }
    // calloc zeroes the array, so free_sides on a partly built array passes null pointers to free,
    // which does nothing.
    fds_side* sides = static_cast<fds_side*>(std::calloc(im.sides, sizeof(fds_side)));
    if (!sides) return refuse_load("out of memory");
    for (uint32_t i = 0; i < im.sides; i++) {
        const uint32_t len = lengths[i];
        fds_side& s = sides[i];
        // A zero-length side still gets one byte, so a null return always means failure.
        s.stream = static_cast<uint8_t*>(std::malloc(len ? len : 1));
        s.base = static_cast<uint8_t*>(std::malloc(len ? len : 1));
        // The second build must give the measured length.
        if (!s.stream || !s.base || nes_fds_side_stream(im, i, strict, fixed, s.stream, len) != len) {
            free_sides(sides, im.sides);
            return refuse_load("out of memory");
        }
        std::memcpy(s.base, s.stream, len);
        s.stream_len = s.base_len = len;
    }
    // The old media is freed only after the new one is fully built. Resetting the record also
    // clears the run, counts, write hash and generation.
    free_sides(fds_media.sides, fds_media.side_count);
    fds_media_state& m = fds_media;
    m = fds_media_state{};
    m.options = opt;
    m.sides = sides;
    m.side_count = im.sides;
    m.has_crc = (im.format == FDS_RAW_CRC || im.format == FDS_RAW) ? 1 : 0;
    // An initial side outside the disk leaves the drive empty.
    m.side = (opt.initial_side >= 0 && uint32_t(opt.initial_side) < im.sides) ? opt.initial_side : -1;
    load_refusal[0] = 0;
    return true;
}

const char* cyc_fds_load_refusal() { return load_refusal; }

uint32_t cyc_fds_side_count() { return fds_media.side_count; }
int cyc_fds_side() { return fds_media.side; }

const uint8_t* cyc_fds_side_stream(uint32_t side, uint32_t* length) {
    if (side >= fds_media.side_count) return nullptr;
    // For an out-of-range side, *length is left untouched.
    if (length) *length = fds_media.sides[side].stream_len;
    return fds_media.sides[side].stream;
}

const uint8_t* cyc_fds_side_base(uint32_t side, uint32_t* length) {
    if (side >= fds_media.side_count) return nullptr;
    if (length) *length = fds_media.sides[side].base_len;
    return fds_media.sides[side].base;
}

uint32_t cyc_fds_disk_writes() { return fds_media.disk_writes; }
uint64_t cyc_fds_disk_generation() { return fds_media.generation; }

bool cyc_fds_motor_on() { return cyc_is_fds() && side_inserted() && hw_cart.fds_drive.motor; }
bool cyc_fds_writing() { return cyc_fds_motor_on() && fds_media.writing; }

bool cyc_fds_set_side_stream(uint32_t side, const uint8_t* bytes, uint32_t length) {
    fds_media_state& m = fds_media;
    if (!bytes || length == 0 || length > CYC_FDS_SIDE_STREAM_MAX || side >= m.side_count) return false;
    // The inserted side cannot be replaced while the motor turns.
    if (m.side >= 0 && uint32_t(m.side) == side && cyc_fds_motor_on()) return false;
    fds_side& s = m.sides[side];
    if (length != s.stream_len) {
        uint8_t* p = static_cast<uint8_t*>(std::realloc(s.stream, length));
        if (!p) return false;
        // Growth is zero-filled before the compare below. A resize bumps the generation, and so
        // does a content change, so one call can bump it twice.
        if (length > s.stream_len) std::memset(p + s.stream_len, 0, length - s.stream_len);
        s.stream = p;
        s.stream_len = length;
        m.generation++;
    }
    if (std::memcmp(s.stream, bytes, length) != 0) {
        std::memcpy(s.stream, bytes, length);
        m.generation++;
    }
    // Folded even when the bytes were unchanged: XOR the CRC-32 with the side shifted to bit 40,
    // then multiply by the FNV prime.
    m.write_hash = (m.write_hash ^ (uint64_t(hw_crc32(0, bytes, length)) | uint64_t(side) << 40)) * FNV64_PRIME;
    if (m.side >= 0 && uint32_t(m.side) == side && hw_cart.fds_drive.position >= length) {
        // Keeps the head on the shortened stream, at its last byte.
        hw_cart.fds_drive.position = length - 1;
    }
    return true;
}

void fds_media_clear_run() {
    fds_media_state& m = fds_media;
    m.writing = 0;
    m.run_side = m.run_start = m.run_bytes = m.run_changed = 0;
    m.block_state = m.block_start = m.block_crc_bytes = m.block_type = 0;
}

void fds_media_close_run() {
    fds_media_state& m = fds_media;
    if (!m.writing) return;
    // The changed-byte count is capped at 65535; the start occupies the low 24 bits with the side
    // in the top 8.
    cyc_ring_push_len(CYC_RING_FDS_WRUN, uint16_t(m.run_changed < 65535 ? m.run_changed : 65535),
                      (m.run_start & 0xFFFFFFu) | m.run_side << 24, m.run_bytes);
    fds_media_clear_run();
}

bool cyc_fds_eject() {
    if (!side_inserted()) return false;
    // The assistant is told first; the eject goes ahead only if a side is still in after that.
    fds_hle_host_disk_change();
    if (!side_inserted()) return false;
    fds_media_close_run();
    fds_media.side = -1;
    fds_media_push_side(0);
    return true;
}

bool cyc_fds_insert(uint32_t side) {
    if (fds_media.side >= 0 || side >= fds_media.side_count) return false;
    // As with eject, the check repeats after the assistant is told.
    fds_hle_host_disk_change();
    if (fds_media.side >= 0 || side >= fds_media.side_count) return false;
    fds_media.side = int32_t(side);
    fds_media_push_side(0);
    return true;
}

// Drive-side changes (the assistant's swaps) do not notify the assistant, so its own swaps do not
// cancel themselves.
bool fds_drive_eject(unsigned source) {
    if (!side_inserted()) return false;
    fds_media_close_run();
    fds_media.side = -1;
    fds_media_push_side(source);
    return true;
}

bool fds_drive_insert(uint32_t side, unsigned source) {
    if (fds_media.side >= 0 || side >= fds_media.side_count) return false;
    fds_media.side = int32_t(side);
    fds_media_push_side(source);
    return true;
}

size_t fds_media_snapshot_size() { return sizeof(fds_media_state); }

void fds_media_snapshot(void* dst) {
    // A raw copy, pointers included; restore keeps the current sides array and count instead.
    if (dst) std::memcpy(dst, &fds_media, sizeof fds_media);
}

void fds_media_restore(const void* src) {
    if (!src) return;
    fds_side* sides = fds_media.sides;
    const uint32_t count = fds_media.side_count;
    std::memcpy(&fds_media, src, sizeof fds_media);
    fds_media.sides = sides;
    fds_media.side_count = count;
    // A restored side outside the disk becomes an empty drive.
    if (!side_inserted()) fds_media.side = -1;
}

size_t fds_media_serialize(uint8_t* dst, size_t capacity) {
    const fds_media_state& m = fds_media;
    size_t size = SERIAL_HEADER;
    for (uint32_t i = 0; i < m.side_count; i++) size += SIDE_HEADER + m.sides[i].stream_len;
    // A null or too-small buffer only measures.
    if (!dst || capacity < size) return size;
    std::memset(dst, 0, SERIAL_HEADER);
    put_options(dst, m.options);
    put32(dst + 20, m.side_count);
    put32(dst + 24, uint32_t(m.side));
    dst[28] = m.has_crc;
    put64(dst + 32, m.write_hash);
    put32(dst + 40, m.disk_writes);
    put64(dst + 48, m.generation);
    dst[56] = m.writing;
    const uint32_t run[8] = {m.run_side,    m.run_start,   m.run_bytes,       m.run_changed,
                             m.block_state, m.block_start, m.block_crc_bytes, m.block_type};
    for (int i = 0; i < 8; i++) put32(dst + 60 + 4 * i, run[i]);
    uint8_t* p = dst + SERIAL_HEADER;
    for (uint32_t i = 0; i < m.side_count; i++) {
        const fds_side& s = m.sides[i];
        put32(p, s.base_len);
        put32(p + 4, base_crc(s));
        put32(p + 8, s.stream_len);
        // Only the current stream is stored; the base is matched by its length and CRC.
        std::memcpy(p + SIDE_HEADER, s.stream, s.stream_len);
        p += SIDE_HEADER + s.stream_len;
    }
    return size;
}

bool fds_media_deserialize(const uint8_t* src, size_t size, bool apply) {
    fds_media_state& m = fds_media;
    if (!src || size < SERIAL_HEADER) return false;
    // Options and side count must equal the loaded media exactly.
    if (get32(src + 20) != m.side_count) return false;
    uint8_t options[20];
    put_options(options, m.options);
    if (std::memcmp(src, options, sizeof options) != 0) return false;
    const int32_t side = int32_t(get32(src + 24));
    if (side < -1 || (side >= 0 && uint32_t(side) >= m.side_count)) return false;

    // Where each side's stored stream starts, checked before anything is used.
    std::vector<size_t> at(m.side_count);
    size_t pos = SERIAL_HEADER;
    for (uint32_t i = 0; i < m.side_count; i++) {
        // pos never exceeds size here, so size - pos cannot wrap.
        if (size - pos < SIDE_HEADER) return false;
        const uint8_t* h = src + pos;
        const uint32_t stream_len = get32(h + 8);
        // A state from a different disk fails this check.
        if (get32(h) != m.sides[i].base_len || get32(h + 4) != base_crc(m.sides[i])) return false;
        // Compared against the bytes remaining, so no sum can overflow.
        if (stream_len == 0 || stream_len > CYC_FDS_SIDE_STREAM_MAX || stream_len > size - pos - SIDE_HEADER)
            return false;
        at[i] = pos;
        pos += SIDE_HEADER + stream_len;
    }
    // Trailing bytes are refused.
    if (pos != size) return false;
    // With apply false the call only validates.
    if (!apply) return true;

    // Every replacement first; nothing changes unless all of them exist.
    std::vector<uint8_t*> fresh(m.side_count, nullptr);
    for (uint32_t i = 0; i < m.side_count; i++) {
        fresh[i] = static_cast<uint8_t*>(std::malloc(get32(src + at[i] + 8)));
        if (!fresh[i]) {
            for (uint8_t* p : fresh) std::free(p);
            return false;
        }
    }
    for (uint32_t i = 0; i < m.side_count; i++) {
        const uint32_t len = get32(src + at[i] + 8);
        std::memcpy(fresh[i], src + at[i] + SIDE_HEADER, len);
        std::free(m.sides[i].stream);
        m.sides[i].stream = fresh[i];
        m.sides[i].stream_len = len;
    }
    m.side = side;
    m.has_crc = src[28] ? 1 : 0;
    m.write_hash = get64(src + 32);
    m.disk_writes = get32(src + 40);
    m.writing = src[56];
    uint32_t* run[8] = {&m.run_side,    &m.run_start,   &m.run_bytes,       &m.run_changed,
                        &m.block_state, &m.block_start, &m.block_crc_bytes, &m.block_type};
    for (int i = 0; i < 8; i++) *run[i] = get32(src + 60 + 4 * i);
    // The generation is bumped rather than restored, so restored streams read as changed.
    m.generation++;
    return true;
}

uint64_t fds_media_hash(uint64_t h) {
    // side + 1 goes in the top 8 bits: an empty drive gives 0, side 0 gives 1.
    const uint64_t side = uint64_t(uint32_t(fds_media.side + 1) & 0xFF);
    return cyc_trace_mix(h, (side << 56) ^ fds_media.write_hash);
}
