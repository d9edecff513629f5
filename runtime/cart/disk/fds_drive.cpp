// The disk system's RAM adapter and drive as the CPU sees them: registers
// $4020-$4026 and $4030-$4033, the 16-bit IRQ timer, the 32 KB RAM, and the
// head moving over the inserted side one byte every 150 CPU cycles, reading
// into $4031 or writing $4024, with each block's CRC phase.
#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds_internal.h"
#include "runtime/core/clock.h"
#include "runtime/core/record_fields.h"
#include "runtime/services/ring.h"

namespace {

// The drive moves one byte every BYTE_RELOAD + 1 = 150 CPU cycles. The cycle that handles a byte
// reloads the wait with 149, the next 149 cycles count it down to 0, and the cycle after that
// handles the next byte.
constexpr uint32_t BYTE_RELOAD = 149;     // cycles waited after each byte cycle
// After each rewind the head waits this many cycles before the first byte of the side, counted
// down the same way as a byte's wait.
constexpr uint32_t REWIND_RELOAD = 50000;
// DRIVE_BOUNDS caps delay at REWIND_RELOAD, so that bound covers both reloads only while the
// rewind's wait is the larger one.
static_assert(BYTE_RELOAD < REWIND_RELOAD, "the rewind is the drive's longest wait");

// Per profile: byte reload, rewind reload, then eight flag bytes; the drive
// takes the $4030 open-bus mask (the second flag byte) from its row.
struct profile_row {
    uint32_t byte_reload;
    uint32_t rewind_reload;
    uint8_t flags[8];
};
// Indexed by fds_drive_profile(), so always 0-2. The mask keeps the $4030 open-bus bits: 0x2C
// keeps bits 2, 3 and 5 on profile 0. 0x24 keeps bits 2 and 5 on profiles 1 and 2, which fill bit
// 3 from the mirroring.
constexpr profile_row PROFILES[3] = {
    {BYTE_RELOAD, REWIND_RELOAD, {0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {BYTE_RELOAD, REWIND_RELOAD, {0x01, 0x24, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}},
    {BYTE_RELOAD, REWIND_RELOAD, {0x01, 0x24, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00}},
};

// Byte flags of the "fds.byte" event.
enum : uint32_t { F_WRITE = 1, F_MARK = 2, F_TRANSFER = 4, F_IRQ = 8, F_CRC = 16, F_DISK = 32 };

fds_drive_state& D() { return hw_cart.fds_drive; }

// A negative side means nothing is inserted, and a side at or past the count is treated the same
// way.
bool drive_empty() { return fds_media.side < 0 || uint32_t(fds_media.side) >= fds_media.side_count; }

const fds_side* inserted() { return drive_empty() ? nullptr : &fds_media.sides[fds_media.side]; }

// Clears the IRQ flags in mask (bit 0 timer, bit 1 disk); one record names
// those that were set.
void ack(uint16_t reg, unsigned mask) {
    fds_drive_state& d = D();
    unsigned cleared = 0;
    if ((mask & 1) && d.timer_irq) {
        d.timer_irq = 0;
        cleared |= 1;
    }
    if ((mask & 2) && d.disk_irq) {
        d.disk_irq = 0;
        cleared |= 2;
    }
    // One record per call, holding only the bits that were actually set. An acknowledge of flags
    // already clear pushes nothing.
    if (cleared) cyc_ring_push(CYC_RING_FDS_ACK, reg, cleared);
}

void raise_disk_irq() {
    // Only the rising edge is recorded, so a repeated request while the flag is set leaves no
    // record.
    if (!D().disk_irq) cyc_ring_push(CYC_RING_FDS_IRQ, 0, 2);
    D().disk_irq = 1;
}

void crc_update(uint8_t byte) {
    fds_drive_state& d = D();
    uint16_t crc = d.crc;
    // Profiles 1 and 2 use the usual reflected CRC-16 with polynomial 0x8408, with the byte XORed
    // into the low bits before its eight shifts.
    if (fds_drive_profile() != 0) {
        crc ^= byte;
        for (int i = 0; i < 8; i++) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    } else {
        // The data enters at the top of the register, so the register lags
        // the data by 16 bits: the block's two CRC bytes bring it back to 0,
        // and 16 zero bits shifted through give the CRC to write.
        for (int i = 0; i < 8; i++) {
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
            crc = uint16_t(crc ^ ((byte >> i) & 1) << 15);
        }
    }
    d.crc = crc;
}

void disk_write(uint32_t position, uint8_t byte, uint32_t& f) {
    fds_media_state& m = fds_media;
    const fds_side* s = inserted();
    // Nothing is stored with no side inserted, with the media write-protected, or at or past the
    // end of the stream.
    if (!s || m.options.write_protect || position >= s->stream_len) return;
    const bool changed = s->stream[position] != byte;
    if (changed) {
        s->stream[position] = byte;
        // The side goes in the high 32 bits and position << 8 plus the byte in the low ones.
        // Positions below 2^18 keep position << 8 within 32 bits. The multiplier is the 64-bit FNV
        // prime. The hash and both counters move only when the byte actually changes.
        const uint64_t mix = (uint64_t(uint32_t(m.side)) << 32) + uint32_t(position << 8) + byte;
        m.write_hash = (m.write_hash ^ mix) * 0x100000001B3ull;
        m.disk_writes++;
        m.generation++;
    }
    // A write that changes nothing still flags the byte record as reaching the disk.
    f |= F_DISK;
    // While a run is open, the byte extends it. Otherwise a new run starts here and counts this
    // byte as its first.
    if (m.writing) {
        m.run_bytes++;
        if (changed) m.run_changed++;
    } else {
        fds_media_clear_run();
        m.writing = 1;
        m.run_side = uint32_t(m.side);
        m.run_start = position;
        m.run_bytes = 1;
        m.run_changed = changed ? 1 : 0;
    }
    const fds_drive_state& d = D();
    // Block tracking: state 0 waits for the first nonzero byte written outside CRC control (the
    // mark), state 1 takes the next byte as the block type, and state 2 counts bytes written under
    // CRC control. On the second such byte it records the block from the mark through that byte.
    // For example, a mark at 1000 and CRC bytes at 1060-1061 give length 62.
    if (!d.transfer_on) {
        m.block_state = 0;
    } else if (m.block_state == 0 && !d.crc_control && byte != 0) {
        m.block_state = 1;
        m.block_start = position;
        m.block_crc_bytes = 0;
    } else if (m.block_state == 1) {
        m.block_state = 2;
        m.block_type = byte;
    } else if (d.crc_control && m.block_state == 2 && ++m.block_crc_bytes == 2) {
        cyc_ring_push_len(CYC_RING_FDS_WBLOCK, uint16_t(m.run_side << 8 | m.block_type), m.block_start,
                          position - m.block_start + 1);
        m.block_state = 0;
    }
}

uint8_t read_byte(uint32_t& f) {
    fds_drive_state& d = D();
    const uint32_t p = fds_drive_profile();
    // A read ends any open write run.
    fds_media_close_run();
    const fds_side* s = inserted();
    // Reading with no side, or past the stream's end, yields 0.
    const uint8_t byte = (s && d.position < s->stream_len) ? s->stream[d.position] : 0;
    // Only the byte on which CRC control turns on, and bytes before it, feed the register. Bytes
    // read while CRC control was already on at the previous byte stay out of it.
    if (!d.prev_crc_control) crc_update(byte);
    // With transfer off, gap detection and the CRC restart. Profiles 1 and 2 also forget a bad
    // CRC.
    if (!d.transfer_on) {
        d.gap_ended = 0;
        d.crc = 0;
        if (p != 0) d.bad_crc = 0;
    } else if (!d.gap_ended) {
        // Zero gap bytes are skipped. The first nonzero byte is the mark: it is delivered but
        // raises no disk IRQ. Only the bytes after it can raise one.
        if (byte != 0) {
            d.gap_ended = 1;
            d.transfer = 1;
            d.read_data = byte;
            f |= F_MARK | F_TRANSFER;
        }
    } else {
        d.transfer = 1;
        d.read_data = byte;
        f |= F_TRANSFER;
        if (d.transfer_irq) {
            raise_disk_irq();
            f |= F_IRQ;
        }
    }
    // On the byte where CRC control turns on, any nonzero register counts as a bad CRC.
    if (d.crc_control && !d.prev_crc_control) {
        d.bad_crc = d.crc != 0;
        cyc_ring_push(CYC_RING_FDS_CRC, d.bad_crc, d.crc);
    }
    return byte;
}

uint8_t write_byte(uint32_t& f) {
    fds_drive_state& d = D();
    const uint32_t p = fds_drive_profile();
    f |= F_WRITE;
    uint8_t byte = 0;
    // Outside CRC control the byte comes from $4024, and the CPU is told to supply the next one.
    if (!d.crc_control) {
        d.transfer = 1;
        byte = d.write_data;
        f |= F_TRANSFER;
        if (d.transfer_irq) {
            raise_disk_irq();
            f |= F_IRQ;
        }
    }
    // With transfer off the head writes zeros. Profile 0 keeps its CRC register across them, while
    // the other profiles restart it.
    if (!d.transfer_on) {
        byte = 0;
        if (p != 0) d.crc = 0;
    }
    if (d.crc_control) {
        if (p == 0 && !d.prev_crc_control) {
            for (int i = 0; i < 16; i++) d.crc = (d.crc & 1) ? uint16_t((d.crc >> 1) ^ 0x8408) : uint16_t(d.crc >> 1);
        }
        // The register goes out low byte first: 0x1234 writes 0x34 and then 0x12, which leaves it
        // at 0.
        byte = uint8_t(d.crc);
        d.crc = uint16_t(d.crc >> 8);
    } else {
        crc_update(byte);
    }
    // With write_offset 1, each byte lands two positions behind the head, and the bytes at
    // positions 0 and 1 are dropped.
    if (fds_media.options.write_offset != 1) {
        disk_write(d.position, byte, f);
    } else if (d.position >= 2) {
        disk_write(d.position - 2, byte, f);
    }
    // After any write, a later read must find a new mark before it delivers data.
    d.gap_ended = 0;
    if (p != 0) d.bad_crc = 0;
    return byte;
}

void stop_head() {
    fds_media_close_run();
    // end_of_head makes the next cycle that has a side and the motor on begin with a rewind.
    D().end_of_head = 1;
    D().scanning = 0;
}

#define DRIVE_BOUND(f, max) CYC_RECORD_BOUND(fds_drive_state, f, max)
// Every value the drive leaves in its fields: flags 0 or 1, padding 0; the
// wait before the next byte is loaded with the rewind's or a byte's and
// counts down; the head stops at the end of the longest side a disk holds.
// The timer, the CRC register and the last register values take any value.
const cyc_record_bound DRIVE_BOUNDS[] = {
    DRIVE_BOUND(irq_enabled, 1),
    DRIVE_BOUND(irq_repeat, 1),
    DRIVE_BOUND(disk_regs, 1),
    DRIVE_BOUND(sound_regs, 1),
    DRIVE_BOUND(motor, 1),
    DRIVE_BOUND(scan_hold, 1),
    DRIVE_BOUND(read_mode, 1),
    DRIVE_BOUND(crc_control, 1),
    DRIVE_BOUND(transfer_on, 1),
    DRIVE_BOUND(transfer_irq, 1),
    DRIVE_BOUND(timer_irq, 1),
    DRIVE_BOUND(disk_irq, 1),
    DRIVE_BOUND(transfer, 1),
    DRIVE_BOUND(bad_crc, 1),
    DRIVE_BOUND(end_of_head, 1),
    DRIVE_BOUND(gap_ended, 1),
    DRIVE_BOUND(scanning, 1),
    DRIVE_BOUND(prev_crc_control, 1),
    DRIVE_BOUND(at_end, 1),
    DRIVE_BOUND(pad0, 0),
    DRIVE_BOUND(pad1, 0),
    DRIVE_BOUND(delay, REWIND_RELOAD),
    DRIVE_BOUND(position, CYC_FDS_SIDE_STREAM_MAX),
};
#undef DRIVE_BOUND

}  // namespace

// Mapper 20 is the disk system.
bool cyc_is_fds() { return hw_cart.mapper == 20; }

bool fds_drive_record_valid(const fds_drive_state& rec) {
    return cyc_record_within(&rec, DRIVE_BOUNDS, sizeof DRIVE_BOUNDS / sizeof DRIVE_BOUNDS[0]);
}

// Any profile above 2 is clamped to 0, which keeps PROFILES[p] within its three rows.
uint32_t fds_drive_profile() { return fds_media.options.profile > 2 ? 0 : fds_media.options.profile; }

void fds_reset() {
    hw_cart_state& c = hw_cart;
    // $6000-$7FFF reach RAM offsets 0-$1FFF through the drive's own read path.
    for (uint32_t i = 0; i < 6; i++) c.prg_off[i] = HW_PRG_WRAM | (0x2000u + i * 0x1000u);
    // The last two 4 KB pages show ROM offsets 0 and $1000. With a single ROM page, both show
    // offset 0.
    c.prg_off[6] = 0;
    c.prg_off[7] = c.prg_pages > 1 ? 0x1000u : 0;
    map_chr8(0);
    fds_power_on();
}

void fds_power_on() {
    // A single memset clears both records, so it relies on fds_sound directly following fds_drive,
    // as fds_state_hash also does.
    std::memset(&hw_cart.fds_drive, 0, sizeof hw_cart.fds_drive + sizeof hw_cart.fds_sound);
    fds_media_clear_run();
    fds_drive_state& d = D();
    // Both register groups start enabled, as if $4023 had been written with 3.
    d.disk_regs = 1;
    d.sound_regs = 1;
    fds_audio_set_profile(fds_media.options.profile);
    fds_audio_power_on();
    // Mirroring 1 matches $4025 with bit 3 clear.
    hw_cart.mirroring = 1;
    fds_media_push_side(1);
    fds_hle_power_on();
}

void fds_cpu_write(uint16_t addr, uint8_t value) {
    fds_drive_state& d = D();
    // $6000-$DFFF is the 32 KB RAM at offsets 0-$7FFF. The code watch is indexed from $5800, so
    // $6000 maps to entry $800. It is told only when the stored byte changes.
    if (addr >= 0x6000 && addr < 0xE000) {
        const uint32_t i = addr - 0x6000u;
        const uint32_t watch = addr - 0x5800u;
        if (hw_code_watch[watch] && hw_cart.wram[i] != value) hw_code_write(watch, value);
        hw_cart.wram[i] = value;
        return;
    }
    if (addr < 0x4020 || addr > 0x4092) return;
    cyc_ring_push(CYC_RING_FDS_WRITE, addr, value);
    // With the disk registers off, $4024-$4026 are ignored, but $4020-$4023 still take writes.
    if (addr >= 0x4024 && addr <= 0x4026 && !d.disk_regs) return;
    if (addr >= 0x4040) {
        if (d.sound_regs) fds_audio_write(addr, value);
        return;
    }
    switch (addr) {
    case 0x4020:
        d.irq_reload = uint16_t((d.irq_reload & 0xFF00) | value);
        break;
    case 0x4021:
        d.irq_reload = uint16_t((d.irq_reload & 0x00FF) | value << 8);
        break;
    case 0x4022:
        d.irq_repeat = value & 1;
        // The timer can be enabled only while the disk registers are on. Enabling loads the
        // counter from the reload, and disabling acknowledges the timer IRQ.
        d.irq_enabled = (value >> 1 & 1) && d.disk_regs;
        if (d.irq_enabled) {
            d.irq_counter = d.irq_reload;
        } else {
            ack(0x4022, 1);
        }
        break;
    case 0x4023:
        d.disk_regs = value & 1;
        d.sound_regs = value >> 1 & 1;
        // Turning the disk registers off also stops the timer and clears both IRQ flags.
        if (!d.disk_regs) {
            d.irq_enabled = 0;
            ack(0x4023, 3);
        }
        break;
    case 0x4024:
        fds_hle_data();
        d.write_data = value;
        // Supplying a write byte acknowledges the disk IRQ and clears the transfer flag.
        ack(0x4024, 2);
        d.transfer = 0;
        break;
    case 0x4025: {
        const uint8_t motor = value & 1;
        d.ctrl = value;
        d.scan_hold = value >> 1 & 1;
        d.read_mode = value >> 2 & 1;
        d.crc_control = value >> 4 & 1;
        d.transfer_on = value >> 6 & 1;
        d.transfer_irq = value >> 7 & 1;
        // Bit 3 set selects mirroring 0. Writing $4025 also acknowledges the disk IRQ.
        hw_cart.mirroring = (value & 8) ? 0 : 1;
        ack(0x4025, 2);
        if (motor != d.motor) cyc_ring_push(CYC_RING_FDS_MOTOR, 0, motor);
        d.motor = motor;
        break;
    }
    case 0x4026:
        d.ext_out = value;
        break;
    default:
        break;
    }
}

bool fds_cpu_read(uint16_t addr, uint8_t& value) {
    fds_drive_state& d = D();
    if (addr >= 0x6000) {
        // The 0x7FFF mask wraps addresses from $E000 up into the start of the RAM: $E000 reads
        // offset 0.
        value = hw_cart.wram[(addr - 0x6000u) & 0x7FFFu];
        return true;
    }
    if (addr >= 0x4040 && addr <= 0x4092) {
        // Returning false leaves the byte to the caller.
        if (!d.sound_regs || !fds_audio_read(addr, value)) return false;
    } else if (addr >= 0x4030 && addr <= 0x4033 && d.disk_regs) {
        const uint32_t p = fds_drive_profile();
        const fds_media_state& m = fds_media;
        switch (addr) {
        case 0x4030: {
            // The incoming value is the open-bus byte. Bit 0 is the timer IRQ and bit 1 the
            // transfer flag.
            uint8_t v = uint8_t((value & PROFILES[p].flags[1]) | d.timer_irq | d.transfer << 1);
            if (p != 0 && hw_cart.mirroring == 0) v |= 0x08;
            // Bit 4 reports a bad CRC always on profile 2, on any profile when report_bad_crc is
            // set, and on profile 1 when the media has stored CRCs.
            if (d.bad_crc && (p == 2 || m.options.report_bad_crc || (p == 1 && m.has_crc))) v |= 0x10;
            if (p == 2 && d.at_end) v |= 0x40;
            // The transfer flag is no IRQ: clearing it alone acknowledges nothing.
            d.transfer = 0;
            // Reading $4030 acknowledges both IRQs.
            ack(0x4030, 3);
            value = v;
            break;
        }
        case 0x4031:
            fds_hle_data();
            value = d.read_data;
            ack(0x4031, 2);
            d.transfer = 0;
            break;
        case 0x4032: {
            fds_hle_status_read();
            const bool empty = drive_empty();
            // Bit 0 means no disk and bit 1 means not ready (no disk, or the head not scanning).
            // Bit 2 means no disk or write-protected. A scanning, writable disk reads 0 in all
            // three bits.
            value = uint8_t((value & 0xF8) | (empty ? 1 : 0) | ((empty || !d.scanning) ? 2 : 0) |
                            ((empty || m.options.write_protect) ? 4 : 0));
            break;
        }
        default:
            value = d.ext_out;
            // Reads at $4033 return ext_out. On profile 2, bit 7 is set while scan_hold is clear.
            if (p == 2) value = uint8_t((value & 0x7F) | (d.scan_hold ? 0 : 0x80));
            break;
        }
    } else {
        return false;
    }
    // Only reads that produced a value are recorded.
    cyc_ring_push(CYC_RING_FDS_READ, addr, value);
    return true;
}

bool fds_irq() { return D().timer_irq || D().disk_irq; }

void fds_cpu_clock() {
    fds_drive_state& d = D();
    if (d.irq_enabled) {
        // The counter counts down to 0, and the following cycle fires and reloads, so the period
        // is reload + 1 cycles: reload 2 fires on the third cycle after enabling. The IRQ is
        // one-shot unless irq_repeat is set.
        if (d.irq_counter) {
            d.irq_counter--;
        } else {
            if (!d.timer_irq) cyc_ring_push(CYC_RING_FDS_IRQ, 0, 1);
            d.timer_irq = 1;
            d.irq_counter = d.irq_reload;
            if (!d.irq_repeat) d.irq_enabled = 0;
        }
    }
    // The sound runs every cycle, with or without a disk.
    fds_audio_clock();
    const fds_side* s = inserted();
    if (!s || !d.motor) {
        // Losing the disk or the motor leaves end_of_head set, so the next start rewinds.
        stop_head();
        return;
    }
    // A head that is not yet scanning does not start, or rewind, while scan_hold is set. Once
    // scanning, scan_hold no longer stops it.
    if (!d.scanning && d.scan_hold) return;
    if (d.end_of_head) {
        fds_media_close_run();
        d.delay = REWIND_RELOAD;
        d.position = 0;
        d.end_of_head = d.gap_ended = d.at_end = 0;
        cyc_ring_push(CYC_RING_FDS_REWIND, 0, REWIND_RELOAD);
        fds_hle_rewind();
        return;
    }
    if (d.delay) {
        d.delay--;
        return;
    }
    // The first byte after the rewind's wait makes the drive ready, which clears $4032 bit 1.
    if (!d.scanning) {
        cyc_ring_push(CYC_RING_FDS_READY, 0, d.position);
        fds_hle_ready();
        d.scanning = 1;
    }
    if (!d.scan_hold) fds_hle_transfer();
    uint32_t f = 0;
    const uint8_t byte = d.read_mode ? read_byte(f) : write_byte(f);
    if (d.crc_control) f |= F_CRC;
    // The record packs the byte into the top 8 bits and the position into the low 24 bits.
    cyc_ring_push(CYC_RING_FDS_BYTE, uint16_t(f), uint32_t(byte) << 24 | (d.position & 0xFFFFFFu));
    // Saved after the byte, so the next byte sees whether CRC control has just turned on.
    d.prev_crc_control = d.crc_control;
    d.position++;
    if (d.position < s->stream_len) {
        d.delay = BYTE_RELOAD;
        return;
    }
    fds_media_close_run();
    // At the end of the side the motor stops. The next cycle then takes the stop path, and the
    // side rewinds when the motor is started again.
    d.motor = 0;
    d.at_end = 1;
    cyc_ring_push(CYC_RING_FDS_END, 0, s->stream_len);
    cyc_ring_push(CYC_RING_FDS_MOTOR, 1, 0);
    // Only profiles 1 and 2 signal the end of the side with a disk IRQ.
    if (fds_drive_profile() != 0 && d.transfer_irq) raise_disk_irq();
}

uint64_t fds_state_hash(uint64_t h) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&hw_cart.fds_drive);
    const size_t n = sizeof hw_cart.fds_drive + sizeof hw_cart.fds_sound;
    for (size_t i = 0; i < n; i++) h = h * 131 + p[i];
    // The side is folded as side + 1, so no disk (-1) folds as 0. The profile is folded as stored,
    // not clamped.
    h = h * 131 + uint64_t(int64_t(fds_media.side) + 1);
    h = h * 131 + fds_media.options.profile;
    h = h * 131 + fds_media.options.write_offset;
    return fds_hle_state_hash(h);
}

void fds_state_dump(FILE* out) {
    const fds_drive_state& d = D();
    // Each line is a name and its value. The profile is printed as stored.
    fprintf(out,
            "fds.side %d\nfds.profile %d\nfds.irq_reload %04X\nfds.irq_counter %04X\nfds.irq_enabled %u\n"
            "fds.irq_repeat %u\nfds.disk_regs %u\nfds.sound_regs %u\nfds.write_data %02X\nfds.ctrl %02X\n"
            "fds.ext_out %02X\nfds.timer_irq %u\nfds.disk_irq %u\nfds.transfer %u\nfds.read_data %02X\n"
            "fds.bad_crc %u\nfds.end_of_head %u\nfds.gap_ended %u\nfds.scanning %u\nfds.prev_crc_control %u\n"
            "fds.at_end %u\nfds.crc %04X\nfds.delay %u\nfds.position %u\nfds.disk_writes %u\n",
            fds_media.side, int(fds_media.options.profile), unsigned(d.irq_reload), unsigned(d.irq_counter),
            unsigned(d.irq_enabled), unsigned(d.irq_repeat), unsigned(d.disk_regs), unsigned(d.sound_regs),
            unsigned(d.write_data), unsigned(d.ctrl), unsigned(d.ext_out), unsigned(d.timer_irq),
            unsigned(d.disk_irq), unsigned(d.transfer), unsigned(d.read_data), unsigned(d.bad_crc),
            unsigned(d.end_of_head), unsigned(d.gap_ended), unsigned(d.scanning), unsigned(d.prev_crc_control),
            unsigned(d.at_end), unsigned(d.crc), unsigned(d.delay), unsigned(d.position),
            unsigned(fds_media.disk_writes));
}
