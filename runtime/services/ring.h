// Event ring: a fixed-capacity flight recorder of small diagnostic records
// pushed by the runtime's units, with runs of identical high-frequency
// events folded into one record and a text dump for readers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/core/clock.h"

struct cyc_ring_event {
    uint64_t cycle;  // CPU cycle count when pushed
    uint32_t frame;  // cyc_ring_frame when pushed
    uint16_t kind;   // 0-32
    uint16_t a;      // first value
    uint32_t b;      // second value
    uint32_t extra;  // repeat count for folding kinds, else a third value
};
static_assert(offsetof(cyc_ring_event, cycle) == 0, "cyc_ring_event layout");
static_assert(offsetof(cyc_ring_event, frame) == 8, "cyc_ring_event layout");
static_assert(offsetof(cyc_ring_event, kind) == 12, "cyc_ring_event layout");
static_assert(offsetof(cyc_ring_event, a) == 14, "cyc_ring_event layout");
static_assert(offsetof(cyc_ring_event, b) == 16, "cyc_ring_event layout");
static_assert(offsetof(cyc_ring_event, extra) == 20, "cyc_ring_event layout");
static_assert(sizeof(cyc_ring_event) == 24, "cyc_ring_event is 24 bytes");

enum : unsigned {
    CYC_RING_NONE = 0,
    CYC_RING_FDS_READ = 1,
    CYC_RING_FDS_WRITE = 2,
    CYC_RING_FDS_IRQ = 3,
    CYC_RING_FDS_ACK = 4,
    CYC_RING_FDS_BYTE = 5,
    CYC_RING_FDS_MOTOR = 6,
    CYC_RING_FDS_REWIND = 7,
    CYC_RING_FDS_READY = 8,
    CYC_RING_FDS_END = 9,
    CYC_RING_FDS_SIDE = 10,
    CYC_RING_FDS_CRC = 11,
    CYC_RING_FDS_WRUN = 12,
    CYC_RING_FDS_WBLOCK = 13,
    CYC_RING_FDS_SAVE = 14,
    CYC_RING_FDS_LOAD = 15,
    CYC_RING_VIEW_VALID = 16,
    CYC_RING_VIEW_REJECT = 17,
    CYC_RING_VIEW_INVALID = 18,
    CYC_RING_VIEW_EXIT = 19,
    CYC_RING_RAM_INTERP = 20,
    CYC_RING_VIEW_FRAME = 21,
    CYC_RING_FDS_ENV = 22,
    CYC_RING_FDS_AUDIO = 23,
    CYC_RING_FDS_IDREQ = 24,
    CYC_RING_FDS_IDBYTES = 25,
    CYC_RING_FDS_SPAN = 26,
    CYC_RING_FDS_HLE = 27,
    CYC_RING_MOD_HOOK = 28,
    CYC_RING_MOD_CALL = 29,
    CYC_RING_MOD_FAIL = 30,
    CYC_RING_STATE = 31,
    CYC_RING_VIDEO = 32,
    CYC_RING_KINDS = 33,
};

// Number of records the ring holds (event n lives in slot n & (capacity - 1)).
constexpr uint32_t CYC_RING_CAPACITY = 1u << 20;

// Frame number stamped into events; the run loop adds 1 at every frame end.
extern uint32_t cyc_ring_frame;
// While set, pushes are ignored entirely (isolated mod calls).
extern uint8_t cyc_ring_muted;

// Pushes by kind, and the newest record while the ring holds one (else
// null): the inline fold below counts and extends them.
extern uint64_t cyc_ring_kind_counts[CYC_RING_KINDS];
extern cyc_ring_event* cyc_ring_newest;

void cyc_ring_reset();
void cyc_ring_push(unsigned kind, uint16_t a, uint32_t b);

// The push of an interpreted RAM-code step, which comes once per
// instruction: a repeat that folds into the newest record (same kind, same
// block, same frame, pushes not muted) is taken inline.
inline void cyc_ring_push_ram_interp(uint16_t a, uint32_t b) {
    cyc_ring_event* last = cyc_ring_newest;
    if (last && last->kind == CYC_RING_RAM_INTERP && last->b == b && last->frame == cyc_ring_frame &&
        last->extra < 0xFFFFFFFFu && !cyc_ring_muted && !hw_isolated) {
        cyc_ring_kind_counts[CYC_RING_RAM_INTERP] += 1;
        last->extra += 1;
        return;
    }
    cyc_ring_push(CYC_RING_RAM_INTERP, a, b);
}
void cyc_ring_push_len(unsigned kind, uint16_t a, uint32_t b, uint32_t extra);
uint64_t cyc_ring_total();
uint64_t cyc_ring_oldest();
uint64_t cyc_ring_kind_total(unsigned kind);
bool cyc_ring_get(uint64_t index, cyc_ring_event* out);
const char* cyc_ring_kind_name(unsigned kind);
void cyc_ring_dump(FILE* file, uint32_t first_frame, uint32_t last_frame);
void cyc_ring_dump_at_exit_from_env();
