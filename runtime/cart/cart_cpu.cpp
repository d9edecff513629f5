// Cartridge CPU-side dispatch: each entry point switches on the board number
// and hands the board-specific part to the board's code.
#include "runtime/cart/cart_cpu.h"

#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/cart/discrete.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc3.h"
#include "runtime/core/clock.h"

// Index into wram for $6000-$7FFF; false when the cartridge has no work RAM.
// wram_size and wram_bank may come from a restored state: the index is
// reduced into the 128 KB array whatever they hold.
static bool wram_index(uint16_t addr, uint32_t& index) {
    const uint32_t size = hw_cart.wram_size;
    if (size == 0) return false;
    index = (((addr & 0x1FFFu) + hw_cart.wram_bank) % size) & 0x1FFFFu;
    return true;
}

bool hw_cart_cpu_read(uint16_t addr, uint8_t& value) {
    switch (hw_cart.mapper) {
    case 40:
        if (addr >= 0x6000 && addr < 0x8000) {
            value = ntdec2722_read(addr);
            return true;
        }
        break;
    default:
        // Boards 5, 16, 19, 20, 21-25, 69, 80, 82, 153, 157, 159, 207 and 552
        // add their own readers here when they are built.
        break;
    }
    if (addr >= 0x6000 && addr < 0x8000 && hw_cart.wram_enabled && hw_cart.wram_readable) {
        uint32_t index;
        if (wram_index(addr, index)) {
            value = hw_cart.wram[index];
            return true;
        }
    }
    return false;
}

// The early decoders; true when the write ends there.
static bool cart_write_early(uint16_t addr, uint8_t value) {
    return hw_caps().decodes_writes_early && discrete_write_early(addr, value);
}

void hw_cart_cpu_write(uint16_t addr, uint8_t value) {
    if (hw_cart.mapper == 20) return;  // the disk system takes every address
    if (cart_write_early(addr, value)) return;

    if (addr >= 0x6000 && addr < 0x8000) {
        uint32_t index;
        if (hw_cart.wram_enabled && hw_cart.wram_writable && wram_index(addr, index)) {
            hw_cart.wram[index] = value;
        }
        return;
    }
    if (addr < 0x8000) return;

    switch (hw_cart.mapper) {
    case 2:
    case 3:
    case 7:
        // Bus conflict: the ROM drives the bus at the same time as the CPU.
        if (hw_cart.header.submapper == 2) value &= hw_cart_prg_byte(addr, hw.data_bus);
        break;
    default:
        break;
    }

    switch (hw_cart.mapper) {
    case 4: case 118: case 119:
        mmc3_write(addr, value);
        break;
    case 88: case 95: case 154: case 206:
        mmc3_namco118_write(addr, value);
        mmc3_apply();
        break;
    case 1:
    case 155:
        mmc1_write(addr, value);
        break;
    case 2:
        uxrom_write(value);
        break;
    case 3:
        cnrom_write(value);
        break;
    case 7:
        axrom_write(value);
        break;
    case 66:
        gxrom_write(value);
        break;
    case 228:
        action52_write(addr, value);
        break;
    case 11: case 13: case 70: case 71: case 72: case 75: case 76: case 77: case 78:
    case 89: case 92: case 93: case 94: case 96: case 97: case 144: case 148: case 152:
    case 180: case 185: case 232:
        discrete_write(addr, value);
        break;
    default:
        // Boards whose handlers are not built yet ignore the write.
        break;
    }
}

void hw_cart_cpu_read_snoop(uint16_t addr, uint8_t value) {
    (void)addr;
    (void)value;
    switch (hw_cart.mapper) {
    default:
        // Boards 5 and 20 snoop here when they are built.
        break;
    }
}

void hw_cart_cpu_clock() {
    switch (hw_cart.mapper) {
    case 40:
        ntdec2722_clock();
        break;
    case 48:
        mmc3_tc0690_clock();
        break;
    default:
        break;
    }
}

void hw_cart_cpu_clock_late() {
    switch (hw_cart.mapper) {
    default:
        // Board 20's drive clock goes here when the disk system is built.
        break;
    }
}

bool hw_cart_irq() { return hw_cart.irq_out != 0; }
