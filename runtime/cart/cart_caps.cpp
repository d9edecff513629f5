// The board capabilities record, one case per board that differs from a
// plain board.
#include "runtime/cart/cart_caps.h"

// A board number no board has: the first hw_caps() call derives the record.
hw_cart_caps hw_cart_caps_cache = {0xFFFF, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};

hw_cart_caps hw_cart_caps_for(uint16_t board) {
    hw_cart_caps c{};
    c.board = board;
    c.prg_ram_plain = 1;
    c.chr_direct = 1;
    switch (board) {
    case 1: case 155:  // MMC1: a watch that sees A12 as it was does nothing
        c.watch_on_a12 = c.watch_skips_same_a12 = c.watch_repeat_idle = c.watch_sets_mirroring = 1;
        c.lag = HW_LAG_CHR_ONLY;
        c.extra_scanlines = board == 1;
        break;
    case 4: case 118: case 119:  // MMC3 and its nametable and CHR RAM variants
        c.watch_on_a12 = c.watch_skips_same_a12 = c.watch_repeat_idle = 1;
        c.lag = HW_LAG_COUNTED;
        c.own_nt_lines = board == 118;
        c.extra_scanlines = board == 4;
        break;
    case 48:  // TC0690: the MMC3 counter with a late IRQ
        c.watch_on_a12 = c.watch_skips_same_a12 = c.watch_repeat_idle = 1;
        break;
    case 5:  // MMC5
        c.sees_register_writes = c.snoops_reads = c.follows_rd = c.serves_nametables = 1;
        c.prg_ram_plain = 0;
        c.chr_direct = 0;  // pattern fetches feed the fetch tracker
        break;
    case 9: case 10:  // MMC2, MMC4: latches on pattern reads
        c.follows_rd = 1;
        c.chr_direct = 0;
        break;
    case 93: case 185:  // pattern reads gated by the board
        c.chr_direct = 0;
        break;
    case 19:  // Namco 163
        c.serves_nametables = c.own_nt_lines = c.famicom_sound = 1;
        c.prg_ram_plain = 0;
        break;
    case 20:  // disk system
        c.snoops_reads = c.disk_ram = c.famicom_sound = 1;
        c.prg_ram_plain = 0;
        break;
    case 24: case 26:  // VRC6
        c.serves_nametables = c.own_nt_lines = c.famicom_sound = 1;
        c.prg_ram_plain = board == 26;  // board 24 has a reader in $4020-$7FFF
        break;
    case 68:  // Sunsoft 4: nametables from CHR ROM
        c.serves_nametables = 1;
        break;
    case 85:  // VRC7
        c.famicom_sound = 1;
        break;
    case 95: case 158:  // nametable lines from the CHR banks
        c.own_nt_lines = 1;
        break;
    case 207:
        c.own_nt_lines = 1;
        c.prg_ram_plain = 0;
        break;
    case 96:  // Oeka Kids: latches the nametable half of the address
        c.watch_repeat_idle = 1;
        break;
    case 16: case 21: case 22: case 23: case 25: case 69: case 80: case 82: case 153: case 157:
    case 159: case 552:
        // A reader of their own in $4020-$7FFF.
        c.prg_ram_plain = 0;
        break;
    case 31: case 34: case 40: case 41: case 79: case 86: case 87: case 101: case 113: case 140: case 146:
    case 184:
        c.decodes_writes_early = 1;
        c.prg_ram_plain = 0;
        break;
    default:
        break;
    }
    return c;
}
