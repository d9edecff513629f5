// A saved cartridge record checked against the loaded cartridge: the picture
// slots a record lets $2007 write must map RAM (CHR RAM, the CHR RAM beside
// CHR ROM, nametable RAM), whatever else the record holds.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/cart/cart_restore.h"
#include "tests/cart/boards_fixture.h"

namespace {

TEST(CartRestore, WritableSlotsMustMapRam) {
    using change = std::function<void(hw_cart_state &)>;
    const auto writable = [](int slot, uint32_t offset) {
        return [=](hw_cart_state &r) {
            r.chr_writable[slot] = 1;
            r.chr_off[slot] = offset;
        };
    };
    const uint32_t tq_ram = 64 * 1024;  // TQROM: 64 KB CHR ROM, then 8 KB CHR RAM
    const uint32_t irem_ram = 32 * 1024;
    const struct row {
        const char *name;
        board_cart_desc board;
        std::function<void()> setup;  // register writes before the record is taken
        change edit;
        bool fits;
    } rows[] = {
        {"CHR ROM as powered on", {0, 0, 0, 32, 8, 0, 0, 0}, [] {}, [](hw_cart_state &) {}, true},
        {"CHR ROM slot writable", {0, 0, 0, 32, 8, 0, 0, 0}, [] {}, writable(3, 0xC00), false},
        {"CHR ROM slot writable 2", {0, 0, 0, 32, 8, 0, 0, 0}, [] {}, [](hw_cart_state &r) { r.chr_writable[0] = 2; },
         false},
        {"CHR RAM slots writable", {0, 0, 0, 32, 0, 8, 0, 0}, [] {}, [](hw_cart_state &) {}, true},
        {"CHR RAM slot writable 2", {0, 0, 0, 32, 0, 8, 0, 0}, [] {}, [](hw_cart_state &r) { r.chr_writable[5] = 2; },
         false},
        {"TQROM slot on its CHR RAM", {119, 0, 0, 128, 64, 8, 0, 0},
         [] {
             board_write(0x8000, 0x02);
             board_write(0x8001, 0x41);
         },
         [](hw_cart_state &) {}, true},
        {"TQROM last CHR RAM page", {119, 0, 0, 128, 64, 8, 0, 0}, [] {}, writable(4, tq_ram + 7 * 1024), true},
        {"TQROM page before its CHR RAM", {119, 0, 0, 128, 64, 8, 0, 0}, [] {}, writable(4, tq_ram - 1024), false},
        {"TQROM page straddling into CHR RAM", {119, 0, 0, 128, 64, 8, 0, 0}, [] {},
         writable(4, tq_ram - 0x200), false},
        {"TQROM CHR ROM slot writable", {119, 0, 0, 128, 64, 8, 0, 0}, [] {}, writable(0, 0), false},
        {"board 77 as powered on", {77, 0, 0, 128, 32, 8, 0, 0}, [] {}, [](hw_cart_state &) {}, true},
        {"board 77 ROM pair writable", {77, 0, 0, 128, 32, 8, 0, 0}, [] {}, writable(1, 0x400), false},
        {"board 77 RAM slot on ROM", {77, 0, 0, 128, 32, 8, 0, 0}, [] {},
         [=](hw_cart_state &r) { r.chr_off[2] = irem_ram - 1024; }, false},
        // Namco 163: values $E0-$FF put nametable RAM in a pattern slot.
        {"Namco 163 nametable page in a slot", {19, 0, 0, 128, 128, 0, 8, 0}, [] { board_write(0x9000, 0xE1); },
         [](hw_cart_state &) {}, true},
        {"Namco 163 CHR ROM slot writable", {19, 0, 0, 128, 128, 0, 8, 0}, [] {}, writable(6, 0x1800), false},
    };
    board_cart cart;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        cart.load(r.board);
        r.setup();
        hw_cart_state rec = hw_cart;
        r.edit(rec);
        EXPECT_EQ(hw_cart_record_fits(rec), r.fits);
    }
    // The setups do what the rows say of them.
    cart.load({119, 0, 0, 128, 64, 8, 0, 0});
    board_write(0x8000, 0x02);
    board_write(0x8001, 0x41);
    EXPECT_TRUE(hw_cart.chr_writable[4] && hw_cart.chr_off[4] >= tq_ram);
    cart.load({19, 0, 0, 128, 128, 0, 8, 0});
    board_write(0x9000, 0xE1);
    EXPECT_TRUE(hw_cart.chr_writable[2] && (hw_cart.chr_ciram_mask & 4));
    cart.load({77, 0, 0, 128, 32, 8, 0, 0});
    EXPECT_TRUE(hw_cart.chr_writable[2] && hw_cart.chr_off[2] == irem_ram);
}

}  // namespace
