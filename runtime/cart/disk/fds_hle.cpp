// The disk-swap assistant: it watches the game's disk-ID check routine, reads
// the disk ID the game looks for, and ejects and inserts sides so that the
// matching one is in the drive; a second detector catches games that poll
// the drive status while idle. It also tells whether the game is loading and
// records loading spans in the event ring.
#include <cstddef>
#include <cstring>

#include "runtime/cart/disk/fds_internal.h"
#include "runtime/core/clock.h"
#include "runtime/core/machine.h"
#include "runtime/services/ring.h"

namespace {

// The assistant's whole state, in a fixed 80-byte layout. Its first six bytes (auto_swap,
// fast_load, id_check, id_pointer) are the configuration; power-on and a state put leave those
// alone and replace everything after them.
struct fds_hle_state {
    uint8_t auto_swap;
    uint8_t fast_load;
    uint16_t id_check;
    uint16_t id_pointer;
    uint8_t pad0[2];
    uint64_t snoop_cycle;
    uint8_t snoop_armed;
    uint8_t activity;       // 1 ID request, 2 data or transfer, 4 rewind
    uint8_t pad1[2];
    uint32_t status_reads;
    uint8_t rewinding;
    uint8_t pad2[3];
    int32_t busy_frames;
    uint8_t loading;
    uint8_t span_open;
    uint8_t pad3[2];
    // span_start and span_last are the ring frames of the first and latest busy frame of the open
    // span, span_frames counts its busy frames, span_idle counts idle frames since the last busy
    // one, and spans counts closed spans.
    uint32_t span_start, span_last, span_frames, span_idle, spans;
    uint32_t id_requests;
    uint8_t swap_state;     // 0 none, 1 eject due, 2 insert due
    // Frames the drive stays empty between the eject and the insert: 3 after an ID match, 10 after
    // a poll swap.
    uint8_t hold;
    uint8_t target;
    uint8_t poll_armed;
    // Counts poll swaps since the last ID request, saturating at 255. The first poll swap puts
    // back the same side; later ones step to the next side.
    uint8_t poll_swaps;
    uint8_t poll_blocked;
    uint8_t ejected_side;
    uint8_t pad4;
    uint16_t poll_count;
    uint16_t poll_quiet;
    uint32_t swaps;
    uint32_t put_backs;
};
// The record is copied byte-wise by fds_hle_state_put and handed out raw by fds_hle_state_ptr, so
// these offsets must not move.
static_assert(sizeof(fds_hle_state) == 80, "fds_hle_state layout");
static_assert(offsetof(fds_hle_state, snoop_cycle) == 8 && offsetof(fds_hle_state, status_reads) == 20 &&
              offsetof(fds_hle_state, busy_frames) == 28 && offsetof(fds_hle_state, span_start) == 36 &&
              offsetof(fds_hle_state, swap_state) == 60 && offsetof(fds_hle_state, poll_count) == 68 &&
              offsetof(fds_hle_state, put_backs) == 76,
              "fds_hle_state layout");

// 1 + 1 + 2 + 2 bytes: auto_swap, fast_load, id_check, id_pointer.
constexpr size_t CONFIG_BYTES = 6;
constexpr uint8_t NONE = 0xFF;
// Sides the matching mask covers (one bit each); a side beyond them never
// matches.
constexpr uint32_t MASK_SIDES = 32;

enum : uint16_t {
    HLE_CONFIG = 1, HLE_MATCH_INSERTED, HLE_SWAP, HLE_SEVERAL, HLE_NONE_MATCH, HLE_POLL_SWAP,
    HLE_EJECTED, HLE_INSERTED, HLE_CANCELLED,
};

fds_hle_state H{};

// Empty drive is reported as 255, the same encoding the ring uses for sides.
uint32_t inserted_code() { return cyc_fds_side() < 0 ? 255u : uint32_t(cyc_fds_side()); }

void push_config() {
    // Flags are packed as bit 0 auto_swap and bit 1 fast_load, so both on gives 3.
    cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_CONFIG, H.auto_swap + 2u * H.fast_load, H.id_check);
}

// A failed peek yields 0, so an unreadable address reads as a zero byte.
uint8_t peek(uint16_t addr) {
    uint8_t v = 0;
    if (!cyc_debug_peek(addr, &v)) v = 0;
    return v;
}

// Sides whose disk-info block holds the wanted ID ($FF matches any byte).
uint32_t matching_sides(const uint8_t id[10]) {
    uint32_t mask = 0;
    // Capped at 32 so that 1u << s stays defined for every side examined.
    const uint32_t count = cyc_fds_side_count() < MASK_SIDES ? cyc_fds_side_count() : MASK_SIDES;
    for (uint32_t s = 0; s < count; s++) {
        uint32_t len = 0;
        const uint8_t* st = cyc_fds_side_stream(s, &len);
        uint32_t i = 0;
        while (i < len && st[i] == 0) i++;
        // Requires a $80 mark followed by a block of type 1, with 57 bytes (mark plus 56-byte
        // block) in the stream. The sum is taken in 64 bits so it cannot wrap. A side failing this
        // never matches.
        if (i >= len || st[i] != 0x80 || uint64_t(i) + 57 > len || st[i + 1] != 1) continue;
        bool match = true;
        // The ten ID bytes start 16 bytes past the mark. A wanted ID of all $FF matches every side
        // that passes the check above.
        for (int k = 0; k < 10 && match; k++) match = id[k] == 0xFF || id[k] == st[i + 16 + k];
        if (match) mask |= 1u << s;
    }
    return mask;
}

void id_request() {
    // The pointer's high byte comes from the next zero-page address with wrap: an id_pointer of
    // $FF reads its low byte from $FF and its high byte from $00.
    const uint16_t ptr = uint16_t(peek(H.id_pointer) | peek(uint16_t((H.id_pointer + 1) & 0xFF)) << 8);
    uint8_t id[10];
    for (int k = 0; k < 10; k++) id[k] = peek(uint16_t(ptr + k));
    const uint32_t mask = matching_sides(id);
    const uint32_t ins = inserted_code();
    H.id_requests++;
    H.activity |= 1;
    const auto le32 = [&](int k) { return uint32_t(id[k]) | uint32_t(id[k + 1]) << 8 | uint32_t(id[k + 2]) << 16 | uint32_t(id[k + 3]) << 24; };
    cyc_ring_push_len(CYC_RING_FDS_IDREQ, ptr, mask, ins);
    // Bytes 8-9 go in the 16-bit field; bytes 0-3 and 4-7 go little-endian in the two words.
    cyc_ring_push_len(CYC_RING_FDS_IDBYTES, uint16_t(id[8] | id[9] << 8), le32(0), le32(4));
    if (!H.auto_swap) return;
    // Each ID request restarts the poll detector's swap count and lifts the block a host disk
    // change set.
    H.poll_swaps = 0;
    H.poll_blocked = 0;
    // The inserted side already matches, so any swap that was due is dropped.
    if (ins < MASK_SIDES && (mask >> ins & 1)) {
        cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_MATCH_INSERTED, ins, mask);
        H.swap_state = 0;
    } else if (mask != 0 && (mask & (mask - 1)) == 0) {
        const uint8_t side = uint8_t(__builtin_ctz(mask));
        cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_SWAP, side, mask);
        H.target = side;
        H.swap_state = 1;
        H.hold = 3;
    } else {
        // Several or no sides match, so nothing is scheduled and a swap already due stays due.
        cyc_ring_push_len(CYC_RING_FDS_HLE, mask ? HLE_SEVERAL : HLE_NONE_MATCH, mask, ins);
    }
}

void poll_detector(uint8_t activity, uint32_t status_reads) {
    // Drive activity arms the detector unless a host change blocked it, and clears both counts.
    if (activity || H.rewinding || H.busy_frames > 0) {
        if (!H.poll_blocked) H.poll_armed = 1;
        H.poll_count = H.poll_quiet = 0;
        return;
    }
    if (!H.poll_armed || cyc_fds_side() < 0) return;
    if (status_reads) {
        H.poll_count++;
        H.poll_quiet = 0;
    } else if (++H.poll_quiet > 30) {
        H.poll_count = H.poll_quiet = 0;
        return;
    }
    if (H.poll_count < 20) return;
    const uint32_t side = uint32_t(cyc_fds_side());
    // With 3 sides and side 2 inserted, the first poll swap targets 2 (eject and reinsert) and the
    // second targets 0.
    const uint8_t target = uint8_t(H.poll_swaps == 0 ? side : (side + 1) % cyc_fds_side_count());
    cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_POLL_SWAP, target, H.poll_count);
    H.target = target;
    H.swap_state = 1;
    H.hold = 10;
    // Disarmed until the drive shows activity again.
    H.poll_armed = 0;
    H.poll_count = H.poll_quiet = 0;
    if (H.poll_swaps < 255) H.poll_swaps++;
}

// The assistant is off: an insert that was due into an empty drive happens
// at once, and no swap stays due (one would never be carried out).
void settle_swap() {
    if (H.swap_state == 0) return;
    // The eject already happened, so the target goes in now rather than leaving the drive empty.
    if (H.swap_state == 2 && cyc_fds_side() < 0) fds_drive_insert(H.target, 2);
    H.swap_state = 0;
}

}  // namespace

void cyc_fds_hle_configure(const cyc_fds_hle_config* config) {
    if (!config) return;
    const uint8_t old_auto = H.auto_swap, old_fast = H.fast_load;
    H.auto_swap = config->auto_swap;
    H.fast_load = config->fast_load;
    H.id_check = config->id_check;
    H.id_pointer = config->id_pointer;
    // Snooping needs the check address, so a zero id_check turns auto-swap off.
    if (H.id_check == 0) H.auto_swap = 0;
    if (old_auto && !H.auto_swap) settle_swap();
    // A config event is pushed only when a flag changes, not for address-only changes.
    if (H.auto_swap != old_auto || H.fast_load != old_fast) push_config();
}

bool cyc_fds_hle_loading() { return H.loading != 0; }

void cyc_fds_hle_status(cyc_fds_hle_report* r) {
    if (!r) return;
    r->auto_swap = H.auto_swap;
    r->fast_load = H.fast_load;
    r->id_check_set = H.id_check != 0;
    r->loading = H.loading;
    r->pending_side = H.swap_state ? int32_t(H.target) : -1;
    r->swaps = H.swaps;
    r->put_backs = H.put_backs;
    // An open span is counted as one.
    r->spans = H.spans + (H.span_open ? 1 : 0);
    r->id_requests = H.id_requests;
}

void* fds_hle_state_ptr(size_t* size) {
    if (size) *size = sizeof H;
    return &H;
}

void fds_hle_state_put(const void* rec, size_t size) {
    if (!rec || size != sizeof H) return;
    std::memcpy(reinterpret_cast<uint8_t*>(&H) + CONFIG_BYTES, static_cast<const uint8_t*>(rec) + CONFIG_BYTES,
                sizeof H - CONFIG_BYTES);
    // The restored record may hold a due swap while auto-swap is off.
    if (!H.auto_swap) settle_swap();
}

void fds_hle_power_on() {
    std::memset(reinterpret_cast<uint8_t*>(&H) + CONFIG_BYTES, 0, sizeof H - CONFIG_BYTES);
    if (H.auto_swap || H.fast_load) push_config();
}

void fds_hle_snoop(uint16_t addr) {
    if (H.id_check == 0) return;
    if (addr == H.id_check) {
        H.snoop_cycle = hw.cycles;
        H.snoop_armed = 1;
    } else if (addr == uint16_t(H.id_check + 1) && H.snoop_armed) {
        if (hw.cycles != H.snoop_cycle + 1 + hw_dma_stalls) return;
        H.snoop_armed = 0;
        id_request();
    }
}

void fds_hle_status_read() { H.status_reads++; }
void fds_hle_data() { H.activity |= 2; }
void fds_hle_transfer() { H.activity |= 2; }
// Rewinding holds loading on until fds_hle_ready; it replaces any countdown from an ID request.
void fds_hle_rewind() {
    H.activity |= 4;
    H.rewinding = 1;
    H.busy_frames = 0;
}
void fds_hle_ready() { H.rewinding = 0; }

void fds_hle_host_disk_change() {
    // Only a swap that was due is cancelled; an eject or insert with none
    // due records nothing here (the drive records the side change).
    if (H.swap_state) cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_CANCELLED, H.target, H.swap_state);
    H.swap_state = 0;
    H.poll_armed = 0;
    H.poll_count = H.poll_quiet = 0;
    // Blocks re-arming of the poll detector until the next ID request.
    H.poll_blocked = 1;
}

void fds_hle_frame_end() {
    // The per-frame notes are taken and cleared first, so the next frame starts counting from
    // zero.
    const uint8_t activity = H.activity;
    const uint32_t status_reads = H.status_reads;
    H.activity = 0;
    H.status_reads = 0;

    // busy is decided before the countdown steps: with busy_frames at 1, this frame is busy and
    // the next is not. An ID request keeps loading on for 60 frames.
    const bool busy = activity || H.rewinding || H.busy_frames > 0 || (H.swap_state && H.auto_swap);
    if (activity & 1) {
        H.busy_frames = 60;
    } else if (H.busy_frames > 0) {
        H.busy_frames--;
    }
    H.loading = busy;
    const uint32_t frame = cyc_ring_frame;
    if (busy) {
        if (!H.span_open) {
            H.span_open = 1;
            H.span_start = H.span_last = frame;
            H.span_frames = 1;
        } else {
            H.span_last = frame;
            H.span_frames++;
        }
        H.span_idle = 0;
    } else if (H.span_open && ++H.span_idle >= 31) {
        H.span_open = 0;
        H.spans++;
        const uint32_t n = H.span_frames < 32767 ? H.span_frames : 32767;
        cyc_ring_push_len(CYC_RING_FDS_SPAN, uint16_t(n + (uint32_t(H.fast_load & 1) << 15)), H.span_start,
                          H.span_last - H.span_start + 1);
    }

    if (!H.auto_swap) return;
    // A swap the detector schedules here is handled below in the same call, so the eject happens
    // this frame.
    if (H.swap_state == 0) poll_detector(activity, status_reads);
    if (H.swap_state == 1) {
        // The side going out is kept to tell a put-back from a real swap.
        H.ejected_side = cyc_fds_side() < 0 ? NONE : uint8_t(cyc_fds_side());
        const uint32_t side = inserted_code();
        if (fds_drive_eject(2)) cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_EJECTED, side, H.hold);
        // Moves on to the insert even if nothing was ejected.
        H.swap_state = 2;
    } else if (H.swap_state == 2) {
        // With hold 3, the insert happens on the third frame end after the eject.
        if (--H.hold == 0) {
            H.swap_state = 0;
            // If something else filled the drive meanwhile, nothing is inserted or counted.
            if (cyc_fds_side() < 0 && fds_drive_insert(H.target, 2)) {
                if (H.target == H.ejected_side) {
                    H.put_backs++;
                } else {
                    H.swaps++;
                }
                cyc_ring_push_len(CYC_RING_FDS_HLE, HLE_INSERTED, H.target, H.poll_swaps);
            }
        }
    }
}

uint64_t fds_hle_state_hash(uint64_t h) {
    // With auto-swap off the state does not affect the hash. Only the low byte of busy_frames is
    // mixed in; its countdown starts at 60.
    if (!H.auto_swap) return h;
    const uint8_t v[13] = {H.swap_state,
                           H.hold,
                           H.target,
                           H.poll_armed,
                           H.poll_swaps,
                           H.poll_blocked,
                           H.ejected_side,
                           uint8_t(H.poll_count),
                           uint8_t(H.poll_count >> 8),
                           uint8_t(H.poll_quiet),
                           uint8_t(H.poll_quiet >> 8),
                           uint8_t(H.busy_frames),
                           H.rewinding};
    for (uint8_t b : v) h = h * 131 + b;
    return h * 131 + 165;
}
