// Serial EEPROMs driven by line levels, their wiring on the Bandai boards,
// and the Datach barcode stream.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "runtime/cart/eeprom.h"
#include "tests/cart/boards_fixture.h"

namespace {

// A two-wire bus master. `lines` drives clock and data; `sample` reads the
// data line as the master sees it (1 unless someone pulls it low).
struct i2c_master {
    std::function<void(int scl, int sda)> lines;
    std::function<int()> sample;

    void start() {
        lines(1, 1);
        lines(1, 0);
        lines(0, 0);
    }
    void stop() {
        lines(0, 0);
        lines(1, 0);
        lines(1, 1);
    }
    // Eight bits, most significant first; true when the chip acknowledged.
    bool send(uint8_t b) {
        for (int bit = 7; bit >= 0; bit--) {
            const int d = (b >> bit) & 1;
            lines(0, d);
            lines(1, d);
        }
        lines(0, 1);
        lines(1, 1);
        const bool ack = sample() == 0;
        lines(0, 1);
        return ack;
    }
    uint8_t recv(bool ack) {
        uint8_t b = 0;
        for (int bit = 0; bit < 8; bit++) {
            lines(1, 1);
            b = uint8_t((b << 1) | sample());
            lines(0, 1);
        }
        lines(0, ack ? 0 : 1);
        lines(1, ack ? 0 : 1);
        lines(0, ack ? 0 : 1);
        return b;
    }
};

// A master wired straight to one chip, one CPU cycle per line change.
struct direct_bus {
    hw_cart_eeprom e{};
    uint64_t cycle = 100;
    i2c_master m;
    explicit direct_bus(uint16_t size) {
        std::memset(e.eeprom_data, 0xFF, sizeof e.eeprom_data);
        e.eeprom_size = size;
        e.eeprom_last_scl = e.eeprom_last_sda = 1;
        m.lines = [this](int scl, int sda) { nes_eeprom_lines(e, scl, sda, cycle++); };
        m.sample = [this]() { return e.eeprom_out ? 0 : 1; };
    }
    void wait(uint64_t cycles) { cycle += cycles; }
};

TEST(Eeprom, Write24c02PageLandsAfterTheWriteTime) {
    direct_bus bus(256);
    bus.m.start();
    EXPECT_TRUE(bus.m.send(0xA0));
    EXPECT_TRUE(bus.m.send(0x10));
    EXPECT_TRUE(bus.m.send(0x11));
    EXPECT_TRUE(bus.m.send(0x22));
    bus.m.stop();
    const uint64_t stop = bus.cycle - 1;
    EXPECT_EQ(bus.e.eeprom_data[0x10], 0xFF);
    // Until the page lands the chip ignores the lines.
    bus.cycle = stop + 8900;
    bus.m.start();
    EXPECT_FALSE(bus.m.send(0xA0));
    bus.m.stop();
    EXPECT_EQ(bus.e.eeprom_data[0x10], 0xFF);
    bus.cycle = stop + 8949;
    nes_eeprom_commit_due(bus.e, bus.cycle);
    EXPECT_EQ(bus.e.eeprom_data[0x10], 0x11);
    EXPECT_EQ(bus.e.eeprom_data[0x11], 0x22);
    EXPECT_EQ(bus.e.eeprom_data[0x12], 0xFF);

    // Random read: word address, repeated start, read with acknowledges.
    bus.m.start();
    EXPECT_TRUE(bus.m.send(0xA0));
    EXPECT_TRUE(bus.m.send(0x10));
    bus.m.start();
    EXPECT_TRUE(bus.m.send(0xA1));
    EXPECT_EQ(bus.m.recv(true), 0x11);
    EXPECT_EQ(bus.m.recv(true), 0x22);
    EXPECT_EQ(bus.m.recv(false), 0xFF);
    bus.m.stop();
}

TEST(Eeprom, OtherDeviceCodeIsNotAcknowledged) {
    direct_bus bus(256);
    bus.m.start();
    EXPECT_FALSE(bus.m.send(0xB0));
    EXPECT_FALSE(bus.m.send(0x10));  // waits for the next start
    EXPECT_FALSE(bus.m.send(0x55));
    bus.m.stop();
    bus.wait(10000);
    nes_eeprom_commit_due(bus.e, bus.cycle);
    EXPECT_EQ(bus.e.eeprom_data[0x10], 0xFF);
    bus.m.start();
    EXPECT_TRUE(bus.m.send(0xA0));
}

TEST(Eeprom, FiveBytesWrapInsideTheFourBytePage) {
    direct_bus bus(256);
    bus.m.start();
    bus.m.send(0xA0);
    bus.m.send(0x12);
    for (uint8_t b : {0xA1, 0xB2, 0xC3, 0xD4, 0xE5}) EXPECT_TRUE(bus.m.send(b));
    bus.m.stop();
    bus.wait(9000);
    nes_eeprom_commit_due(bus.e, bus.cycle);
    const uint8_t expect[6] = {0xC3, 0xD4, 0xE5, 0xB2, 0xFF, 0xFF};  // $10-$15
    for (int i = 0; i < 6; i++) EXPECT_EQ(bus.e.eeprom_data[0x10 + i], expect[i]) << i;
}

TEST(Eeprom, Reading24c01PastTheEndWrapsToZero) {
    direct_bus bus(128);
    bus.e.eeprom_data[0x7F] = 0x7F;
    bus.e.eeprom_data[0x00] = 0x00;
    bus.e.eeprom_data[0x80] = 0x80;  // beyond the chip
    bus.m.start();
    EXPECT_TRUE(bus.m.send(uint8_t(0x7F << 1 | 1)));  // the device byte carries the address
    EXPECT_EQ(bus.m.recv(true), 0x7F);
    EXPECT_EQ(bus.m.recv(false), 0x00);
    bus.m.stop();
    // A write goes straight to its data after the device byte.
    bus.m.start();
    EXPECT_TRUE(bus.m.send(uint8_t(0x05 << 1)));
    EXPECT_TRUE(bus.m.send(0x42));
    bus.m.stop();
    bus.wait(9000);
    nes_eeprom_commit_due(bus.e, bus.cycle);
    EXPECT_EQ(bus.e.eeprom_data[0x05], 0x42);
}

TEST(Eeprom, DamagedBitCountStaysInsideTheByte) {
    direct_bus bus(256);
    bus.e.eeprom_state = 5;  // read data
    bus.e.eeprom_bits = 200;
    bus.e.eeprom_last_scl = 1;
    nes_eeprom_lines(bus.e, 0, 1, 1);  // falling edge
    EXPECT_LE(bus.e.eeprom_out, 1);
}

// The chip on board 16 through its registers: $800D bit 5 clock, bit 6
// data, bit 7 releases the data line (which then reads back in bit 4 of
// $6000). The master drives a 1 by releasing the line.
TEST(Eeprom, Board16DrivesItsChipThroughRegisters) {
    board_cart cart;
    cart.load({16, 0, 0, 128, 128, 0, 0, 1});
    hw_cart.eeprom[0].eeprom_size = 256;
    std::memset(hw_cart.eeprom[0].eeprom_data, 0xFF, 256);
    i2c_master m;
    m.lines = [&](int scl, int sda) { board_write(0x800D, uint8_t((scl << 5) | (sda ? 0x80 : 0))); };
    m.sample = [&]() {
        uint8_t v = 0;
        EXPECT_TRUE(hw_cart_cpu_read(0x6000, v));
        return (v >> 4) & 1;
    };
    m.start();
    EXPECT_TRUE(m.send(0xA0));
    EXPECT_TRUE(m.send(0x33));
    EXPECT_TRUE(m.send(0x5C));
    m.stop();
    board_clock(9000);  // the board's clock lands the page
    EXPECT_EQ(hw_cart.eeprom[0].eeprom_data[0x33], 0x5C);
    m.start();
    m.send(0xA0);
    m.send(0x33);
    m.start();
    m.send(0xA1);
    EXPECT_EQ(m.recv(false), 0x5C);
    m.stop();
    // Without bit 7 the data line is not driven at all.
    board_write(0x800D, 0x00);
    uint8_t v = 0x5A;
    EXPECT_FALSE(hw_cart_cpu_read(0x6000, v));
}

TEST(Eeprom, DatachClocksTheSecondChipFromAChrRegister) {
    board_cart cart;
    cart.load({157, 0, 0, 128, 0, 8, 0, 1});
    for (hw_cart_eeprom& e : hw_cart.eeprom) std::memset(e.eeprom_data, 0xFF, 256);
    hw_cart.eeprom[0].eeprom_size = 256;
    hw_cart.eeprom[1].eeprom_size = 128;
    // The 24C02's clock ($800D bit 5) stays low; CHR register 0 bit 3 is
    // the 24C01's clock while the picture fetches quarter 0. A falling
    // clock goes first, a rising one last, so data changes only while the
    // clock is low.
    int clock = 1;
    i2c_master m;
    m.lines = [&](int scl, int sda) {
        if (!scl && clock) board_write(0x8000, 0x00);
        board_write(0x800D, sda ? 0x80 : 0x00);
        if (scl) board_write(0x8000, 0x08);
        clock = scl;
    };
    m.sample = [&]() {
        uint8_t v = 0;
        EXPECT_TRUE(hw_cart_cpu_read(0x6000, v));
        return (v >> 4) & 1;
    };
    m.start();
    EXPECT_TRUE(m.send(uint8_t(0x09 << 1)));
    EXPECT_TRUE(m.send(0x77));
    m.stop();
    board_clock(9000);
    EXPECT_EQ(hw_cart.eeprom[1].eeprom_data[0x09], 0x77);
    for (int i = 0; i < 256; i++) EXPECT_EQ(hw_cart.eeprom[0].eeprom_data[i], 0xFF) << i;
}

// ---- Barcode ----

std::vector<int> bars() {
    const hw_cart_barcode& b = hw_cart.barcode;
    return std::vector<int>(b.barcode_bars, b.barcode_bars + b.barcode_count);
}

std::vector<int> bits(const char* s) {
    std::vector<int> v;
    for (; *s; s++) v.push_back(*s - '0');
    return v;
}

std::vector<int> slice(const std::vector<int>& v, size_t from, size_t n) {
    return std::vector<int>(v.begin() + long(from), v.begin() + long(from + n));
}

TEST(Barcode, Ean13StreamLayout) {
    board_cart cart;
    cart.load({157, 0, 0, 128, 0, 8, 0, 1});
    ASSERT_TRUE(cyc_scan_barcode("4901234567894", 100));
    const std::vector<int> v = bars();
    ASSERT_EQ(v.size(), 160u);
    EXPECT_EQ(slice(v, 0, 33), std::vector<int>(33, 1));
    EXPECT_EQ(slice(v, 33, 3), bits("010"));
    // First digit 4: digits 2-7 use L G L L G G. Each is drawn as the
    // complement of its code.
    EXPECT_EQ(slice(v, 36, 7), bits("1110100"));  // '9', L 0001011
    EXPECT_EQ(slice(v, 43, 7), bits("1011000"));  // '0', G 0100111
    EXPECT_EQ(slice(v, 78, 5), bits("10101"));
    EXPECT_EQ(slice(v, 83, 7), bits("0110001"));  // '5' right: the L code itself
    EXPECT_EQ(slice(v, 125, 3), bits("010"));
    EXPECT_EQ(slice(v, 128, 32), std::vector<int>(32, 1));
}

TEST(Barcode, AcceptsValidCodesOnlyOnBoard157) {
    board_cart cart;
    cart.load({157, 0, 0, 128, 0, 8, 0, 1});
    EXPECT_TRUE(cyc_scan_barcode("96385074", 50));  // EAN-8
    EXPECT_EQ(hw_cart.barcode.barcode_count, 132u);
    EXPECT_TRUE(cyc_scan_barcode("036000291452", 50));  // UPC-A: EAN-13 with a leading 0
    EXPECT_EQ(hw_cart.barcode.barcode_count, 160u);
    EXPECT_EQ(slice(bars(), 36, 7), bits("1110010"));  // '0' in L form
    const std::vector<int> before = bars();
    for (const char* bad : {"4901234567895", "490123456789", "4901234567a94", "1234567", ""}) {
        EXPECT_FALSE(cyc_scan_barcode(bad, 50)) << bad;
    }
    EXPECT_FALSE(cyc_scan_barcode(nullptr, 50));
    EXPECT_FALSE(cyc_scan_barcode("96385074", 0));
    EXPECT_FALSE(cyc_scan_barcode("96385074", 1000001));
    EXPECT_EQ(bars(), before);
    cart.load({16, 0, 0, 128, 128, 0, 0, 1});
    EXPECT_FALSE(cyc_scan_barcode("96385074", 50));
}

TEST(Barcode, ReadsBarsOverTime) {
    board_cart cart;
    cart.load({157, 0, 0, 128, 0, 8, 0, 1});
    board_write(0x800D, 0x80);
    ASSERT_TRUE(cyc_scan_barcode("96385074", 10));
    const std::vector<int> v = bars();
    for (size_t i = 0; i < v.size() + 3; i++) {
        uint8_t r = 0xFF;
        ASSERT_TRUE(hw_cart_cpu_read(0x6000, r));
        EXPECT_EQ((r >> 3) & 1, i < v.size() ? v[i] : 0) << i;
        hw.cycles += 10;
    }
}

}  // namespace
