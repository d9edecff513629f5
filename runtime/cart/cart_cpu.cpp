// Cartridge CPU-side dispatch: each entry point switches on the board number
// and hands the board-specific part to the board's code.
#include "runtime/cart/cart_cpu.h"

#include "runtime/cart/action53.h"
#include "runtime/cart/bandai.h"
#include "runtime/cart/cart.h"
#include "runtime/cart/cart_caps.h"
#include "runtime/cart/discrete.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/cart/irem.h"
#include "runtime/cart/jaleco.h"
#include "runtime/cart/mmc1.h"
#include "runtime/cart/mmc2.h"
#include "runtime/cart/mmc3.h"
#include "runtime/cart/mmc5.h"
#include "runtime/cart/namco.h"
#include "runtime/cart/rambo.h"
#include "runtime/cart/sound.h"
#include "runtime/cart/sunsoft.h"
#include "runtime/cart/taito.h"
#include "runtime/cart/vrc.h"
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

// The board's own reader, ahead of the generic work-RAM path. Kept out of
// line: the bus inlines the generic path, and the readers of a few boards
// should not weigh on every other board's reads.
__attribute__((noinline)) static cart_read_result board_read(uint16_t addr, uint8_t& value) {
    // The bus reads PRG through prg_off; board 5 answers for its slots too.
    if (addr >= 0x8000) return hw_cart.mapper == 5 ? mmc5_read(addr, value) : CART_READ_GO_ON;
    const bool window = addr >= 0x6000;
    switch (hw_cart.mapper) {
    case 40:
        if (!window) break;
        value = ntdec2722_read(addr);
        return CART_READ_DRIVEN;
    case 20:
        return fds_cpu_read(addr, value) ? CART_READ_DRIVEN : CART_READ_OPEN;
    case 69:
        return fme7_read(addr, value);
    case 80: case 82: case 207: case 552:
        return taito_x1_read(addr, value);
    case 19:
        if (addr >= 0x4800 && !window) return namco_low_read(addr, value);
        break;
    case 16: case 153: case 157: case 159:
        return bandai_read(addr, value);
    case 21: case 22: case 23: case 25:
        return vrc24_read(addr, value);
    case 5:
        return mmc5_read(addr, value);
    default:
        break;
    }
    return CART_READ_GO_ON;
}

bool hw_cart_cpu_read(uint16_t addr, uint8_t& value) {
    switch (board_read(addr, value)) {
    case CART_READ_DRIVEN:
        return true;
    case CART_READ_OPEN:
        return false;
    default:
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

// The decoders that see writes ahead of the generic work-RAM path; true
// when the write ends there.
static bool cart_write_early(uint16_t addr, uint8_t value) {
    switch (hw_cart.mapper) {
    case 5:
        mmc5_write(addr, value);  // every address, its own RAM map included
        return true;
    case 69:
        if (addr >= 0x8000) fme7_write(addr, value);
        return false;
    case 80: case 82: case 207: case 552:
        taito_x1_write(addr, value);
        return true;
    case 16: case 153: case 157: case 159:
        bandai_write(addr, value);
        return true;
    case 19:
    case 210:
        if (addr >= 0x8000) {
            namco_write(addr, value);
        } else if (hw_cart.mapper == 19 && addr >= 0x6000) {
            namco163_wram_write(addr, value);  // behind the protect register
        } else if (hw_cart.mapper == 19 && addr >= 0x4800) {
            namco_low_write(addr, value);
        } else if (addr >= 0x6000) {
            return false;  // board 210: the generic work-RAM path
        }
        return true;
    case 21: case 22: case 23: case 25:
        return vrc24_write_early(addr, value);
    case 28:
        if (addr < 0x6000) action53_write(addr, value);
        return false;
    default:
        return hw_caps().decodes_writes_early && discrete_write_early(addr, value);
    }
}

void hw_cart_cpu_write(uint16_t addr, uint8_t value) {
    if (hw_cart.mapper == 20) {  // the disk system takes every address
        fds_cpu_write(addr, value);
        return;
    }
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
    case 9:
    case 10:
        mmc2_write(addr, value);
        break;
    case 18:
        jaleco_write(addr, value);
        break;
    case 21: case 22: case 23: case 25:
        vrc24_write(addr, value);
        break;
    case 24:
    case 26:
        vrc6_write(addr, value);
        break;
    case 28:
        action53_write(addr, value);
        break;
    case 32:
        irem_g101_write(addr, value);
        break;
    case 33:
    case 48:
        taito_write(addr, value);
        break;
    case 64:
    case 158:
        rambo_write(addr, value);
        break;
    case 65:
        irem_h3001_write(addr, value);
        break;
    case 67:
        sunsoft3_write(addr, value);
        break;
    case 68:
        sunsoft4_write(addr, value);
        break;
    case 73:
        vrc3_write(addr, value);
        break;
    case 75:
        vrc1_write(addr, value);
        break;
    case 76:
        namco109_write(addr, value);
        break;
    case 85:
        vrc7_write(addr, value);
        break;
    case 11: case 13: case 70: case 71: case 72: case 77: case 78: case 89: case 92:
    case 93: case 94: case 96: case 97: case 144: case 148: case 152: case 180: case 185:
    case 232:
        discrete_write(addr, value);
        break;
    default:
        // Boards without registers ignore the write.
        break;
    }
}

bool hw_cart_window_register(uint16_t addr) {
    // Only boards with more than plain work RAM there decode a register.
    if (addr < 0x6000 || addr > 0x7FFF || hw_caps().prg_ram_plain) return false;
    switch (hw_cart.mapper) {
    case 16: return bandai_window_register(addr);
    case 22: case 23: case 25: return vrc2_latch_at(addr);
    case 80: case 82: case 207: case 552: return taito_x1_register(addr);
    default: return discrete_window_register(addr);
    }
}

void hw_cart_cpu_read_snoop(uint16_t addr, uint8_t value) {
    switch (hw_cart.mapper) {
    case 5:
        mmc5_read_snoop(addr, value);
        break;
    case 20:
        fds_hle_snoop(addr);
        break;
    default:
        break;
    }
}

void hw_cart_cpu_clock() {
    switch (hw_cart.mapper) {
    case 5:
        mmc5_clock();
        break;
    case 16: case 153: case 157: case 159:
        bandai_clock();
        break;
    case 18:
        jaleco_clock();
        break;
    case 19:
        namco163_clock();
        n163_sound_clock();
        break;
    case 21: case 23: case 25:
        vrc_irq_clock();
        break;
    case 24:
    case 26:
        vrc_irq_clock();
        vrc6_sound_clock();
        break;
    case 85:
        vrc_irq_clock();
        vrc7_sound_clock();
        break;
    case 40:
        ntdec2722_clock();
        break;
    case 48:
        mmc3_tc0690_clock();
        break;
    case 64:
    case 158:
        rambo_clock();
        break;
    case 65:
        irem_h3001_clock();
        break;
    case 67:
        sunsoft3_clock();
        break;
    case 69:
        fme7_clock();
        s5b_sound_clock();
        break;
    case 73:
        vrc3_clock();
        break;
    default:
        break;
    }
}

void hw_cart_cpu_clock_late() {
    switch (hw_cart.mapper) {
    case 20:
        fds_cpu_clock();
        break;
    default:
        break;
    }
}

bool hw_cart_irq() {
    switch (hw_cart.mapper) {
    case 5: return mmc5_irq();
    case 20: return fds_irq();
    default: return hw_cart.irq_out != 0;
    }
}
