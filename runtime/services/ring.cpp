// Event ring. Records live in a 2^20-slot buffer allocated at the first push
// and kept for the life of the process; event number n lives in slot
// n & (capacity - 1), so once full each new record replaces the oldest.
#include "runtime/services/ring.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/clock.h"

// Frame number stamped on each record; runs of repeats are folded only within one frame.
uint32_t cyc_ring_frame;
// While nonzero every push is dropped, mod.fail included.
uint8_t cyc_ring_muted;

// Null until the first push allocates it; after a failed allocation the next push tries again.
static cyc_ring_event* ring;
// Records stored since the last reset; folded repeats do not raise it. The next record goes to
// slot ring_total & ring_mask.
static uint64_t ring_total;
// Counts every accepted push per kind, including folded repeats and pushes that could not be
// stored.
uint64_t cyc_ring_kind_counts[CYC_RING_KINDS];
cyc_ring_event* cyc_ring_newest;
static const char* exit_path;

// Selecting a slot by mask requires CYC_RING_CAPACITY to be a power of two.
static const uint32_t ring_mask = CYC_RING_CAPACITY - 1;

// Indexed by kind number, so the order must match the kind constants.
static const char* const kind_names[CYC_RING_KINDS] = {
    "none",        "fds.read",     "fds.write",  "fds.irq",     "fds.ack",      "fds.byte",
    "fds.motor",   "fds.rewind",   "fds.ready",  "fds.end",     "fds.side",     "fds.crc",
    "fds.wrun",    "fds.wblock",   "fds.save",   "fds.load",    "view.valid",   "view.reject",
    "view.invalid", "view.exit",   "ram.interp", "view.frame",  "fds.env",      "fds.audio",
    "fds.idreq",   "fds.idbytes",  "fds.span",   "fds.hle",     "mod.hook",     "mod.call",
    "mod.fail",    "state",        "video",
};

// Kinds whose extra counts folded repeats rather than carrying a value.
static bool kind_repeats(unsigned kind) {
    // Relies on the numeric order of the kind constants: two contiguous ranges. Only these kinds
    // get an xN count in the dump; the other kinds use extra for a value of their own.
    return kind <= CYC_RING_FDS_CRC || (kind >= CYC_RING_VIEW_VALID && kind <= CYC_RING_FDS_AUDIO);
}

// Isolated mod calls leave no events: their work is rolled back. The call's
// own failure report (mod.fail) is pushed while the machine is still
// isolated, after the mod unit has unmuted the ring, so it alone passes.
static bool ring_is_muted(unsigned kind) {
    if (cyc_ring_muted) return true;
    return hw_isolated && kind != CYC_RING_MOD_FAIL;
}

// Index of the oldest record still held. With a capacity of 2^20 (1048576) and ring_total 1048580,
// the slots of events 0 to 3 were overwritten, so the oldest is 4.
static uint64_t ring_oldest() {
    return ring_total < CYC_RING_CAPACITY ? 0 : ring_total - CYC_RING_CAPACITY;
}

// Only the counters restart: the buffer stays allocated, and its old records become unreachable
// because reads check indexes against ring_total. The mute and the exit dump are left as they are.
void cyc_ring_reset() {
    ring_total = 0;
    cyc_ring_newest = nullptr;
    for (uint64_t& t : cyc_ring_kind_counts) t = 0;
    cyc_ring_frame = 0;
}

void cyc_ring_push(unsigned kind, uint16_t a, uint32_t b) {
    // Out-of-range kinds are dropped before counting; an accepted push is counted before storage
    // is attempted.
    if (kind >= CYC_RING_KINDS || ring_is_muted(kind)) return;
    cyc_ring_kind_counts[kind] += 1;
    if (!ring) {
        ring = (cyc_ring_event*)calloc(CYC_RING_CAPACITY, sizeof(cyc_ring_event));
        if (!ring) return;  // counted but not stored; the next push retries
    }
    // Per-access disk reads, interpreted RAM code and envelope steps come in
    // long identical runs: fold them into the newest record of the frame.
    if ((kind == CYC_RING_FDS_READ || kind == CYC_RING_RAM_INTERP || kind == CYC_RING_FDS_ENV) &&
        ring_total > 0) {
        // The newest record may belong to another kind or an earlier frame; the checks below
        // decide whether to fold into it.
        cyc_ring_event& last = ring[(ring_total - 1) & ring_mask];
        // RAM-interpretation records fold whatever a is, envelope records whatever b is, and disk
        // reads need both equal. The limit keeps extra from wrapping, so at 0xFFFFFFFF a new
        // record starts. Example: three fds.read pushes with the same a and b in one frame give
        // one record with extra 2, dumped as x3.
        if (last.kind == kind && (kind == CYC_RING_RAM_INTERP || last.a == a) &&
            (kind == CYC_RING_FDS_ENV || last.b == b) && last.frame == cyc_ring_frame &&
            last.extra < 0xFFFFFFFFu) {
            last.extra += 1;
            // For envelope steps this keeps the latest gain; the record's cycle stays that of the
            // first push.
            last.b = b;
            return;
        }
    }
    // Once ring_total reaches the capacity, this slot holds the oldest record, which is
    // overwritten.
    cyc_ring_event& e = ring[ring_total & ring_mask];
    e.cycle = hw.cycles;
    e.frame = cyc_ring_frame;
    e.kind = (uint16_t)kind;
    e.a = a;
    e.b = b;
    e.extra = 0;
    ring_total += 1;
    cyc_ring_newest = &e;
}

// Pushes a record and then stores extra in it as a value. The mute is checked first so a dropped
// push cannot rewrite the previous record's extra. The kind comparison does the same for an
// out-of-range kind, which push never stores.
void cyc_ring_push_len(unsigned kind, uint16_t a, uint32_t b, uint32_t extra) {
    if (kind < CYC_RING_KINDS && ring_is_muted(kind)) return;
    cyc_ring_push(kind, a, b);
    if (ring && ring_total > 0) {
        cyc_ring_event& last = ring[(ring_total - 1) & ring_mask];
        if (last.kind == kind) last.extra = extra;
    }
}

uint64_t cyc_ring_total() { return ring_total; }

uint64_t cyc_ring_oldest() { return ring_oldest(); }

uint64_t cyc_ring_kind_total(unsigned kind) {
    return kind < CYC_RING_KINDS ? cyc_ring_kind_counts[kind] : 0;
}

// index is an absolute event number; only those from ring_oldest() to ring_total - 1 are still
// held. out is written only on success.
bool cyc_ring_get(uint64_t index, cyc_ring_event* out) {
    if (!ring || index < ring_oldest() || index >= ring_total) return false;
    *out = ring[index & ring_mask];
    return true;
}

const char* cyc_ring_kind_name(unsigned kind) {
    return kind < CYC_RING_KINDS ? kind_names[kind] : "?";
}

// How a, b and extra are packed depends on the kind; an unknown kind prints no detail.
static void dump_detail(FILE* f, const cyc_ring_event& e) {
    const unsigned a = e.a;
    const unsigned b = e.b;
    const unsigned x = e.extra;
    switch (e.kind) {
    case CYC_RING_NONE:
        fprintf(f, "addr=%04X value=%08X", a, b);
        break;
    case CYC_RING_FDS_READ:
    case CYC_RING_FDS_WRITE:
        fprintf(f, "%04X %02X", a, b & 0xFF);
        break;
    case CYC_RING_FDS_IRQ:
        fprintf(f, "%s%s", (b & 1) ? "timer" : "", (b & 2) ? "disk" : "");
        break;
    case CYC_RING_FDS_ACK:
        fprintf(f, "%04X cleared=%s%s", a, (b & 1) ? "timer " : "", (b & 2) ? "disk" : "");
        break;
    case CYC_RING_FDS_BYTE:
        // b packs the disk position in its low 24 bits and the byte in its top 8; a holds the
        // direction and flag bits.
        fprintf(f, "pos=%u %s=%02X%s%s%s%s%s", b & 0xFFFFFF, (a & 1) ? "wrote" : "read", b >> 24,
                (a & 2) ? " gap-end" : "", (a & 4) ? " transfer" : "", (a & 8) ? " irq" : "",
                (a & 16) ? " crc" : "", (a & 32) ? " stored" : "");
        break;
    case CYC_RING_FDS_MOTOR:
        fprintf(f, "%s%s", b ? "on" : "off", a ? " (end of side)" : "");
        break;
    case CYC_RING_FDS_REWIND:
        fprintf(f, "delay=%u", b);
        break;
    case CYC_RING_FDS_READY:
        fprintf(f, "pos=%u", b);
        break;
    case CYC_RING_FDS_END:
        fprintf(f, "length=%u", b);
        break;
    case CYC_RING_FDS_SIDE:
        if (b == 255)
            fputs("ejected", f);
        else
            fprintf(f, "side %u inserted", b);
        fputs(a == 1 ? " (power-on)" : a == 2 ? " (hle)" : "", f);
        break;
    case CYC_RING_FDS_CRC:
        fprintf(f, "%s acc=%04X", a ? "bad" : "good", b & 0xFFFF);
        break;
    case CYC_RING_FDS_WRUN:
        fprintf(f, "side=%u from=%u stored=%u changed=%u", b >> 24, b & 0xFFFFFF, x, a);
        break;
    case CYC_RING_FDS_WBLOCK:
        fprintf(f, "side=%u code=%u mark=%u length=%u", a >> 8, a & 0xFF, b, x);
        break;
    case CYC_RING_FDS_SAVE: {
        // Bit 0 of a is success and a >> 1 indexes reasons, so a = 5 prints saved (eject). The a >
        // 9 test keeps the index within the five entries.
        static const char* const reasons[5] = {"?", "idle", "eject", "exit", "timeout"};
        fprintf(f, "%s (%s) sides=%u bytes=%u", (a & 1) ? "saved" : "FAILED",
                a > 9 ? "?" : reasons[a >> 1], b, x);
        break;
    }
    case CYC_RING_FDS_LOAD:
        fprintf(f, "%s sides=%u bytes=%u", a ? "mesen-ips" : "save-file", b, x);
        break;
    case CYC_RING_VIEW_VALID:
    case CYC_RING_VIEW_REJECT:
    case CYC_RING_VIEW_EXIT:
        fprintf(f, "pc=%04X view=%u", a, b);
        break;
    case CYC_RING_VIEW_INVALID:
        fprintf(f, "store=%04X view=%u", a, b);
        break;
    case CYC_RING_RAM_INTERP:
        fprintf(f, "pc=%04X chunk=%04X", a, b);
        break;
    case CYC_RING_VIEW_FRAME:
        fprintf(f, "entries=%u validated=%u", b, a);
        break;
    case CYC_RING_FDS_ENV:
        fprintf(f, "%s gain=%u", a ? "mod" : "volume", b);
        break;
    case CYC_RING_FDS_AUDIO:
        fprintf(f, "wave_steps=%u mod_steps=%u", b, a);
        break;
    case CYC_RING_FDS_IDREQ:
        fprintf(f, "id@%04X matches=%X drive=", a, b);
        if (x == 255)
            fputs("empty", f);
        else
            fprintf(f, "%u", x);
        break;
    case CYC_RING_FDS_IDBYTES: {
        // Ten ID bytes: four in b, four in extra, two in a, each low first.
        unsigned id[10];
        for (int k = 0; k < 4; k++) id[k] = (b >> (8 * k)) & 0xFF;
        for (int k = 0; k < 4; k++) id[4 + k] = (x >> (8 * k)) & 0xFF;
        id[8] = a & 0xFF;
        id[9] = a >> 8;
        fputs("id=", f);
        for (int k = 0; k < 10; k++) fprintf(f, k ? " %02X" : "%02X", id[k]);
        break;
    }
    case CYC_RING_FDS_SPAN:
        // a carries the load frame count in bits 0 to 14 and the fast flag in bit 15.
        fprintf(f, "first=%u frames=%u load_frames=%u%s", b, x, a & 0x7FFF,
                (a & 0x8000) ? " fast" : "");
        break;
    case CYC_RING_FDS_HLE:
        switch (a) {
        case 1:
            fprintf(f, "config auto_swap=%u fast_load=%u id_check=%04X", b & 1, (b >> 1) & 1, x);
            break;
        case 2: fprintf(f, "keep side=%u matches=%X", b, x); break;
        case 3: fprintf(f, "swap side=%u matches=%X", b, x); break;
        case 4: fprintf(f, "ambiguous matches=%X drive=%u", b, x); break;
        case 5: fprintf(f, "nomatch drive=%u", x); break;
        case 6: fprintf(f, "wait put_back=%u poll_frames=%u", b, x); break;
        case 7: fprintf(f, "eject side=%u hold=%u", b, x); break;
        case 8: fprintf(f, "insert side=%u round=%u", b, x); break;
        case 9: fprintf(f, "cancel side=%u step=%u", b, x); break;
        default: fprintf(f, "code=%u value=%u length=%u", a, b, x); break;
        }
        break;
    case CYC_RING_MOD_HOOK:
        // Matches the packing done at the hook sites' frame end: the site index is in the low half
        // of b, and the handled count, capped at 0xFFFF, is in the high half. The calls made that
        // frame are in extra.
        fprintf(f, "site=%u pc=%04X fired=%u handled=%u", b & 0xFFFF, a, x, b >> 16);
        break;
    case CYC_RING_MOD_CALL:
        fprintf(f, "routine=%04X calls=%u instructions=%u", a, b, x);
        break;
    case CYC_RING_MOD_FAIL:
        fprintf(f, "routine=%04X %s instructions=%u", a,
                b == 1 ? "budget" : b == 2 ? "stack" : b == 3 ? "jam" : "?", x);
        break;
    case CYC_RING_STATE:
        fprintf(f, "%s frame=%u bytes=%u", a == 0 ? "save" : a == 1 ? "load" : a == 2 ? "refused" : "?",
                b, x);
        break;
    case CYC_RING_VIDEO:
        fprintf(f, "width=%u mode=%u drawable=%u", a, b, x);
        break;
    default:
        break;
    }
}

// Prints a header and per-kind totals even when nothing is stored. It then prints, oldest first,
// every held record whose frame lies in first_frame to last_frame inclusive.
void cyc_ring_dump(FILE* file, uint32_t first_frame, uint32_t last_frame) {
    if (!file) return;
    const uint64_t oldest = ring_oldest();
    fprintf(file, "# cyc event ring: %llu events recorded, %llu held (oldest index %llu), capacity %u\n",
            (unsigned long long)ring_total, (unsigned long long)(ring_total - oldest),
            (unsigned long long)oldest, (unsigned)CYC_RING_CAPACITY);
    fputs("# totals since power-on (repeats included):", file);
    // Kind 0 (none) is left out of the totals, and kinds never pushed are skipped.
    for (unsigned k = 1; k < CYC_RING_KINDS; k++)
        if (cyc_ring_kind_counts[k])
            fprintf(file, " %s=%llu", kind_names[k], (unsigned long long)cyc_ring_kind_counts[k]);
    fputs("\n# index frame cycle kind detail [xN folded repeats]\n", file);
    if (!ring) return;
    for (uint64_t n = oldest; n < ring_total; n++) {
        const cyc_ring_event& e = ring[n & ring_mask];
        if (e.frame < first_frame || e.frame > last_frame) continue;
        fprintf(file, "%llu %u %llu %s ", (unsigned long long)n, (unsigned)e.frame,
                (unsigned long long)e.cycle, cyc_ring_kind_name(e.kind));
        dump_detail(file, e);
        // Counted in 64 bits: a record folded to the limit shows 2^32.
        if (e.extra && kind_repeats(e.kind))
            fprintf(file, " x%llu", (unsigned long long)e.extra + 1);
        fputc('\n', file);
    }
}

// Registered with atexit, so it runs only at normal process exit, writing every frame to the saved
// path; if the file cannot be opened, nothing is written.
static void dump_at_exit() {
    // Binary mode: the dump is the same bytes on every platform.
    FILE* f = fopen(exit_path, "wb");
    if (!f) return;
    cyc_ring_dump(f, 0, 0xFFFFFFFFu);
    fclose(f);
}

// Only the first call that finds a non-empty variable takes effect, because exit_path then stops
// further calls; the dump is registered at most once. The copy stays for the life of the process.
void cyc_ring_dump_at_exit_from_env() {
    if (exit_path) return;
    const char* path = getenv("VELQUORAN_CYC_RING_DUMP");
    if (!path || !*path) return;
    // Kept as a private copy: a later change of the environment may free
    // the string getenv returned (it does on Windows).
    const size_t len = strlen(path) + 1;
    char* copy = (char*)malloc(len);
    if (!copy) return;
    memcpy(copy, path, len);
    exit_path = copy;
    atexit(dump_at_exit);
}
