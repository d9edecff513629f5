// Two-wire EEPROM state machine driven by line levels, the Datach line
// routing and the barcode stream.
#include "runtime/cart/eeprom.h"

#include <cstring>

#include "runtime/core/clock.h"

// Protocol states.
enum : uint8_t {
    EE_IDLE = 0,
    EE_DEVICE = 1,
    EE_WORD = 2,
    EE_WRITE = 3,
    EE_ACK = 4,
    EE_READ = 5,
    EE_MASTER_ACK = 6,
};

// A page write lands this many CPU cycles after the stop condition (the
// chip's internal write time).
constexpr uint64_t EE_WRITE_CYCLES = 8949;

void nes_eeprom_commit_due(hw_cart_eeprom& e, uint64_t cycle) {
    if (!e.eeprom_commit_cycle || cycle < e.eeprom_commit_cycle) return;
    for (unsigned i = 0; i < 4; i++) {
        if (e.eeprom_page_mask & (1u << i)) e.eeprom_data[uint8_t(e.eeprom_page_base + i)] = e.eeprom_page[i];
    }
    e.eeprom_commit_cycle = 0;
    e.eeprom_page_mask = 0;
}

// The chip pulls the data line low for a 0 bit of the byte being read.
static uint8_t read_bit_out(const hw_cart_eeprom& e, unsigned bit) {
    return ((e.eeprom_data[e.eeprom_addr] >> (bit & 7)) & 1) ? 0 : 1;
}

void nes_eeprom_received(hw_cart_eeprom& e) {
    switch (e.eeprom_state) {
    case EE_DEVICE:
        if (e.eeprom_size == 128) {
            // 24C01: the device byte carries the word address.
            e.eeprom_addr = e.eeprom_shift >> 1;
            e.eeprom_next = (e.eeprom_shift & 1) ? EE_READ : EE_WRITE;
        } else if ((e.eeprom_shift & 0xFE) == 0xA0) {
            e.eeprom_next = (e.eeprom_shift & 1) ? EE_READ : EE_WORD;
        } else {
            e.eeprom_next = EE_IDLE;  // another device code: no acknowledge
        }
        break;
    case EE_WORD:
        e.eeprom_addr = e.eeprom_shift;
        e.eeprom_next = EE_WRITE;
        break;
    case EE_WRITE: {
        const uint8_t a = e.eeprom_addr;
        e.eeprom_page_base = a & 0xFC;
        e.eeprom_page[a & 3] = e.eeprom_shift;
        e.eeprom_page_mask = uint8_t(e.eeprom_page_mask | (1u << (a & 3)));
        // The address moves on inside its 4-byte page.
        e.eeprom_addr = uint8_t((a & 0xFC) | ((a + 1) & 3));
        e.eeprom_next = EE_WRITE;
        break;
    }
    default:
        break;
    }
    e.eeprom_state = EE_ACK;
    e.eeprom_ack_phase = 0;
    e.eeprom_bits = 0;
}

static void clock_falls(hw_cart_eeprom& e) {
    switch (e.eeprom_state) {
    case EE_MASTER_ACK:
        if (!e.eeprom_ack_phase) break;
        e.eeprom_state = e.eeprom_next;
        e.eeprom_bits = 0;
        e.eeprom_out = e.eeprom_next == EE_READ ? read_bit_out(e, 7) : 0;
        break;
    case EE_READ:
        if (e.eeprom_bits >= 8) {
            e.eeprom_addr = uint8_t((e.eeprom_addr + 1) & (e.eeprom_size - 1));
            e.eeprom_state = EE_MASTER_ACK;
            e.eeprom_out = 0;
            e.eeprom_ack_phase = 0;
        } else {
            e.eeprom_out = read_bit_out(e, 7u - e.eeprom_bits);
        }
        break;
    case EE_ACK:
        if (e.eeprom_ack_phase == 2) {
            e.eeprom_out = 0;
            e.eeprom_state = e.eeprom_next;
            e.eeprom_bits = 0;
            if (e.eeprom_next == EE_READ) e.eeprom_out = read_bit_out(e, 7);
        } else if (e.eeprom_ack_phase == 0) {
            e.eeprom_out = e.eeprom_next != EE_IDLE ? 1 : 0;
            e.eeprom_ack_phase = 1;
        }
        break;
    default:
        break;
    }
}

static void clock_rises(hw_cart_eeprom& e, int sda) {
    switch (e.eeprom_state) {
    case EE_DEVICE:
    case EE_WORD:
    case EE_WRITE:
        e.eeprom_shift = uint8_t((e.eeprom_shift << 1) | (sda ? 1 : 0));
        if (++e.eeprom_bits == 8) nes_eeprom_received(e);
        break;
    case EE_ACK:
        if (e.eeprom_ack_phase == 1) e.eeprom_ack_phase = 2;
        break;
    case EE_READ:
        e.eeprom_bits++;
        break;
    case EE_MASTER_ACK:
        e.eeprom_next = sda ? EE_IDLE : EE_READ;  // a low line acknowledges
        e.eeprom_ack_phase = 1;
        break;
    default:
        break;
    }
}

void nes_eeprom_lines(hw_cart_eeprom& e, int scl, int sda, uint64_t cycle) {
    if (e.eeprom_size == 0) return;
    scl = scl ? 1 : 0;
    sda = sda ? 1 : 0;
    nes_eeprom_commit_due(e, cycle);
    if (!e.eeprom_commit_cycle) {
        if (e.eeprom_last_scl && !scl) {
            clock_falls(e);
        } else if (!e.eeprom_last_scl && scl) {
            clock_rises(e, sda);
        } else if (scl && e.eeprom_last_sda != sda && !e.eeprom_out) {
            if (!sda) {
                // Start condition: data falls while the clock is high.
                e.eeprom_state = EE_DEVICE;
                e.eeprom_page_mask = 0;
                e.eeprom_bits = 0;
                e.eeprom_shift = 0;
            } else {
                // Stop condition: a pending page write starts.
                e.eeprom_state = EE_IDLE;
                if (e.eeprom_page_mask) e.eeprom_commit_cycle = cycle + EE_WRITE_CYCLES;
            }
        }
    }
    e.eeprom_last_scl = uint8_t(scl);
    e.eeprom_last_sda = uint8_t(sda);
}

int datach_data_line() {
    const hw_cart_state& c = hw_cart;
    return (c.eeprom[0].eeprom_out || c.eeprom[1].eeprom_out) ? 0 : 1;
}

void datach_lines() {
    hw_cart_state& c = hw_cart;
    const int scl0 = (c.ctrl >> 5) & 1;
    const int scl1 = (c.reg[c.bank_select & 3] >> 3) & 1;
    // The chips share the data line: update them in turn, three times, so
    // one chip's acknowledge reaches the other.
    for (int round = 0; round < 3; round++) {
        const int sda = c.ctrl >= 0x40 && datach_data_line();
        nes_eeprom_lines(c.eeprom[0], scl0, sda, hw.cycles);
        nes_eeprom_lines(c.eeprom[1], scl1, sda, hw.cycles);
    }
}

// ---- Barcode ----

bool cyc_scan_barcode(const char* digits, uint32_t cycles_per_bar) {
    // EAN L codes, most significant bit first.
    static const uint8_t left[10] = {0x0D, 0x19, 0x13, 0x3D, 0x23, 0x31, 0x2F, 0x3B, 0x37, 0x0B};
    // For each first digit of an EAN-13, which of digits 2-7 use the G code
    // (bit 5 for digit 2 ... bit 0 for digit 7).
    static const uint8_t g_parity[10] = {0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A};
    if (hw_cart.mapper != 157 || !digits || cycles_per_bar < 1 || cycles_per_bar > 1000000) return false;
    const size_t len = std::strlen(digits);
    if (len != 8 && len != 12 && len != 13) return false;
    unsigned sum = 0;
    for (size_t i = 0; i < len; i++) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        sum += unsigned(digits[i] - '0') * ((i & 1) == (len & 1) ? 3u : 1u);
    }
    if (sum % 10 != 0) return false;

    // A 12-digit UPC-A is an EAN-13 with a leading 0.
    uint8_t d[13];
    size_t n = 0;
    if (len == 12) d[n++] = 0;
    for (size_t i = 0; i < len; i++) d[n++] = uint8_t(digits[i] - '0');

    hw_cart_barcode& b = hw_cart.barcode;
    std::memset(&b, 0, sizeof b);
    uint32_t pos = 0;
    auto put = [&](int bit) { b.barcode_bars[pos++] = uint8_t(bit); };
    auto put_code = [&](uint8_t code) {
        for (int bit = 6; bit >= 0; bit--) put((code >> bit) & 1);
    };
    // The reader's line is the complement of the printed bars.
    for (int i = 0; i < 33; i++) put(1);
    put(0), put(1), put(0);
    const bool ean13 = n == 13;
    const size_t half = ean13 ? 6 : 4;
    const size_t first = ean13 ? 1 : 0;
    const uint8_t parity = ean13 ? g_parity[d[0]] : 0;
    for (size_t i = 0; i < half; i++) {
        const uint8_t l = left[d[first + i]];
        uint8_t code = uint8_t(~l & 0x7F);
        if (parity & (0x20 >> i)) {
            // G code: the bit-reversed complement of L.
            uint8_t g = 0;
            for (int bit = 0; bit < 7; bit++) g = uint8_t(g | (((~l >> bit) & 1) << (6 - bit)));
            code = uint8_t(~g & 0x7F);
        }
        put_code(code);
    }
    put(1), put(0), put(1), put(0), put(1);
    for (size_t i = 0; i < half; i++) put_code(left[d[first + half + i]]);
    put(0), put(1), put(0);
    for (int i = 0; i < 32; i++) put(1);

    b.barcode_count = pos;
    b.barcode_cycles_per_bar = cycles_per_bar;
    b.barcode_start = hw.cycles;
    return true;
}

int barcode_bar(uint64_t cycle) {
    const hw_cart_barcode& b = hw_cart.barcode;
    // The stream may come from a restored state: stay inside the bars.
    if (b.barcode_cycles_per_bar == 0 || cycle < b.barcode_start) return 0;
    const uint64_t pos = (cycle - b.barcode_start) / b.barcode_cycles_per_bar;
    if (pos >= b.barcode_count || pos >= sizeof b.barcode_bars) return 0;
    return b.barcode_bars[pos] ? 1 : 0;
}
