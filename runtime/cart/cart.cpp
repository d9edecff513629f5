// Cartridge core: the record, the board table, banking primitives and the
// cartridge power-on.
#include "runtime/cart/cart.h"

#include <cstring>

#include "runtime/cart/action53.h"
#include "runtime/cart/bandai.h"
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

hw_cart_state hw_cart;
uint8_t hw_prg_modified;
uint32_t hw_cart_prg_alloc;
uint32_t hw_cart_chr_alloc;

// Each row holds the board number, its name, whether the board watches picture addresses, and
// whether work RAM defaults on. The lookup takes the first row with a matching number.
const hw_mapper_info MAPPERS[HW_MAPPER_COUNT] = {
    {20, "FDS RAM Adapter", 0, 1},
    {5, "MMC5", 0, 1},
    {69, "Sunsoft FME-7 / 5B", 0, 1},
    {19, "Namco 163", 0, 0},
    {18, "Jaleco SS88006", 0, 0},
    {64, "Tengen RAMBO-1", 1, 0},
    {158, "Tengen 800037 (RAMBO-1, CHR A17 mirroring)", 1, 0},
    {33, "Taito TC0190", 0, 0},
    {32, "Irem G-101", 0, 0},
    {65, "Irem H3001", 0, 0},
    {80, "Taito X1-005", 0, 0},
    {207, "Taito X1-005 (CHR mirroring)", 0, 0},
    {82, "Taito X1-017", 0, 0},
    {552, "Taito X1-017 (NES 2.0)", 0, 0},
    {48, "Taito TC0690", 1, 0},
    {210, "Namco 175 / 340", 0, 0},
    {68, "Sunsoft-4", 0, 1},
    {67, "Sunsoft-3", 0, 0},
    {41, "Caltron 6-in-1", 0, 0},
    {185, "CNROM + copy protection", 0, 0},
    {228, "Active Enterprises", 0, 0},
    {157, "Bandai Datach", 1, 0},
    {153, "Bandai BA-JUMP2", 1, 1},
    {16, "Bandai FCG / LZ93D50", 0, 0},
    {159, "Bandai LZ93D50 / X24C01", 0, 0},
    {85, "VRC7", 0, 1},
    {24, "VRC6a", 0, 1},
    {26, "VRC6b", 0, 1},
    {21, "VRC4a/c", 0, 1},
    {22, "VRC2a", 0, 0},
    {23, "VRC2b / VRC4e/f", 0, 1},
    {25, "VRC2c / VRC4b/d", 0, 1},
    {73, "VRC3", 0, 1},
    {31, "NSF cartridge", 0, 0},
    {40, "NTDEC 2722", 0, 0},
    {9, "MMC2", 0, 0},
    {10, "MMC4", 0, 1},
    {232, "Camerica Quattro", 0, 0},
    {184, "Sunsoft-1", 0, 0},
    {180, "Crazy Climber", 0, 0},
    {70, "Bandai 74161/7432", 0, 0},
    {78, "Irem 74HC161 / Jaleco JF-16", 0, 0},
    {89, "Sunsoft-2 (Sunsoft-3 board)", 0, 0},
    {93, "Sunsoft-2 (Sunsoft-3R board)", 0, 0},
    {97, "Irem TAM-S1", 0, 0},
    {72, "Jaleco JF-17", 0, 0},
    {92, "Jaleco JF-19", 0, 0},
    {86, "Jaleco JF-13", 0, 0},
    {101, "Jaleco JF-10 (mapper 101)", 0, 0},
    {77, "Irem LROG017", 0, 0},
    {96, "Bandai Oeka Kids", 1, 0},
    {144, "Color Dreams (Death Race)", 0, 0},
    {146, "Sachen 3015 / SA-016", 0, 0},
    {148, "Sachen SA-008-A / Tengen 800008", 0, 0},
    {152, "Bandai 74161/7432 (one-screen)", 0, 0},
    {140, "Jaleco JF-11/14", 0, 0},
    {113, "HES", 0, 0},
    {94, "UN1ROM", 0, 0},
    {87, "J87", 0, 0},
    {79, "NINA-003/006", 0, 0},
    {76, "Namco 109", 0, 0},
    {206, "DxROM", 0, 0},
    {88, "Namco 118 (CHR A16 = PPU A12)", 0, 0},
    {95, "Namco 118 (CHR A15 = CIRAM A10)", 0, 0},
    {154, "Namco 118 (CHR A16 = PPU A12, one-screen)", 0, 0},
    {75, "VRC1", 0, 0},
    {71, "Camerica", 0, 0},
    {34, "BNROM / NINA-001", 0, 0},
    {13, "CPROM", 0, 0},
    {11, "Color Dreams", 0, 0},
    {0, "NROM", 0, 0},
    {1, "MMC1", 1, 1},
    {155, "MMC1A", 1, 1},
    {2, "UxROM", 0, 0},
    {3, "CNROM", 0, 0},
    {4, "MMC3", 1, 1},
    {118, "TxSROM", 1, 1},
    {119, "TQROM", 1, 0},
    {7, "AxROM", 0, 0},
    {66, "GxROM", 0, 0},
    {28, "Action 53", 0, 0},
};

const hw_mapper_info* hw_cart_mapper_info(int board) {
    for (const hw_mapper_info& row : MAPPERS) {
        if (row.number == board) return &row;
    }
    return nullptr;
}

bool hw_cart_supports(int board) { return hw_cart_mapper_info(board) != nullptr; }

const char* hw_cart_mapper_name(int board) {
    const hw_mapper_info* row = hw_cart_mapper_info(board);
    // An unknown board gets the fixed name "unsupported".
    return row ? row->name : "unsupported";
}

// With no PRG loaded there is no page to map: the slots stay open bus so the
// bus never reads through a null buffer.
void map_prg32(uint8_t bank) {
    // Slot i gets page bank*8+i, wrapped by the page count and turned into a byte offset. Example:
    // 32 pages, bank 5 gives pages 8-15.
    for (uint32_t i = 0; i < 8; i++) {
        hw_cart.prg_off[i] = hw_cart.prg_pages
            ? ((uint32_t(bank) * 8 + i) & (hw_cart.prg_pages - 1)) << 12
            : HW_PRG_OPEN_BUS;
    }
}

void map_prg16(int half, uint8_t bank) {
    // The low bit of half picks slots 0-3 or 4-7.
    const uint32_t base = uint32_t(half & 1) * 4;
    for (uint32_t i = 0; i < 4; i++) {
        hw_cart.prg_off[base + i] = hw_cart.prg_pages
            ? ((uint32_t(bank) * 4 + i) & (hw_cart.prg_pages - 1)) << 12
            : HW_PRG_OPEN_BUS;
    }
}

void map_chr8(uint8_t bank) {
    for (uint32_t i = 0; i < 8; i++) {
        // CHR offsets count 1 KB pages, hence the shift by 10.
        hw_cart.chr_off[i] = ((uint32_t(bank) * 8 + i) & (hw_cart.chr_pages - 1)) << 10;
    }
}

void map_chr4(int half, uint8_t bank) {
    const uint32_t base = uint32_t(half & 1) * 4;
    for (uint32_t i = 0; i < 4; i++) {
        hw_cart.chr_off[base + i] = ((uint32_t(bank) * 4 + i) & (hw_cart.chr_pages - 1)) << 10;
    }
}

void map_prg8(int quarter, uint32_t bank) {
    const uint32_t base = uint32_t(quarter & 3) * 2;
    for (uint32_t i = 0; i < 2; i++) {
        hw_cart.prg_off[base + i] =
            hw_cart.prg_pages ? ((bank * 2 + i) & (hw_cart.prg_pages - 1)) << 12 : HW_PRG_OPEN_BUS;
    }
}

void map_prg8_swap(bool swap, uint32_t first, uint32_t second, uint32_t other, uint32_t last) {
    map_prg8(swap ? 2 : 0, first);
    map_prg8(1, second);
    map_prg8(swap ? 0 : 2, other);
    map_prg8(3, last);
}

// The slot is taken modulo 8, and the bank wraps by the CHR page count.
void map_chr1(int slot, uint32_t bank) { hw_cart.chr_off[slot & 7] = (bank & (hw_cart.chr_pages - 1)) << 10; }

void map_chr2(int pair, uint32_t bank) {
    map_chr1(pair * 2, bank * 2);
    map_chr1(pair * 2 + 1, bank * 2 + 1);
}

// Below $8000, and in any slot flagged work RAM or open bus, an address is never ROM.
bool hw_prg_is_rom(uint16_t addr) {
    if (addr < 0x8000) return false;
    return (hw_cart.prg_off[(addr >> 12) & 7] & (HW_PRG_WRAM | HW_PRG_OPEN_BUS)) == 0;
}

// False when a picture fetch could change PRG under running code. On boards 1 and 155 that is more
// than 256 KB of PRG, 4 KB CHR mode, and two CHR registers differing in bit 4. On board 153 it is
// bit 0 disagreeing among the four registers bandai_ppu_addr can select.
bool hw_prg_is_stable() {
    switch (hw_cart.mapper) {
    case 1:
    case 155:
        // PRG A18 follows whichever CHR register the picture fetches select.
        return !(hw_cart.prg_pages > 64 && (hw_cart.ctrl & 0x10) &&
                 ((hw_cart.chr0 ^ hw_cart.chr1) & 0x10));
    case 153: {
        if (hw_cart.prg_pages <= 64) return true;
        const uint8_t b = hw_cart.reg[0] & 1;
        return (hw_cart.reg[1] & 1) == b && (hw_cart.reg[2] & 1) == b && (hw_cart.reg[3] & 1) == b;
    }
    default:
        return true;
    }
}

uint8_t hw_cart_prg_byte(uint16_t addr, uint8_t open_bus) {
    const uint32_t entry = hw_cart.prg_off[(addr >> 12) & 7];
    // The mask drops the flag bit and keeps the index inside the 128 KB work RAM.
    if (entry & HW_PRG_WRAM) return hw_cart.wram[(entry | (addr & 0xFFFu)) & 0x1FFFFu];
    if (entry & HW_PRG_OPEN_BUS) return open_bus;
    const uint32_t index = entry | (addr & 0xFFFu);
    // A restored state may carry any offset: read only inside the buffer.
    if (!hw_cart.prg_data || index >= hw_cart_prg_alloc) return open_bus;
    return hw_cart.prg_data[index];
}

// Boards that need a call every CPU cycle. The answer is cached in has_cpu_clock at power-on. On
// boards 23 and 25, submapper 3 gets no clock.
static bool cart_has_cpu_clock() {
    switch (hw_cart.mapper) {
    case 5: case 16: case 18: case 19: case 21: case 24: case 26: case 40: case 48:
    case 64: case 65: case 67: case 69: case 73: case 85: case 153: case 157: case 158:
    case 159:
        return true;
    case 23:
    case 25:
        return hw_cart.header.submapper != 3;
    default:
        return false;
    }
}

// Runs after the register area is cleared, so every handler starts from zeroed registers and sets
// the maps and mirroring its board needs.
static void cart_board_reset() {
    switch (hw_cart.mapper) {
    case 4: case 118: case 119: case 88: case 95: case 154: case 206:
        mmc3_reset();
        break;
    case 1:
    case 155:
        mmc1_reset();
        break;
    case 5:
        mmc5_reset();
        break;
    case 9:
    case 10:
        mmc2_reset();
        break;
    case 21: case 22: case 23: case 24: case 25: case 26: case 73: case 75: case 85:
        vrc_reset();
        break;
    case 67: case 68: case 69:
        sunsoft_reset();
        break;
    case 19: case 76: case 210:
        namco_reset();
        break;
    case 16: case 153: case 157: case 159:
        bandai_apply();
        break;
    case 18:
        jaleco_apply();
        break;
    case 32:
    case 65:
        irem_reset();
        break;
    case 33:
    case 48:
        taito_apply();
        break;
    case 80: case 82: case 207: case 552:
        taito_x1_apply();
        break;
    case 64:
    case 158:
        rambo_apply();
        break;
    case 28:
        action53_reset();
        break;
    case 20:
        fds_reset();
        break;
    default:
        // Discrete boards, and the NROM layout for every board without a
        // power-on case of its own.
        discrete_reset();
        break;
    }
}

void hw_cart_power_on() {
    hw_cart_state& c = hw_cart;
    uint8_t* regs = &c.shift;
    // Clears everything from shift to the end of the record in one pass, which the fixed layout
    // makes possible. The buffers, header, maps and work RAM before it are handled one by one
    // below.
    std::memset(regs, 0, sizeof(hw_cart_state) - offsetof(hw_cart_state, shift));

    // Internal RAM is kept when the header shows a battery or battery-backed RAM.
    if (!c.header.battery && c.header.prg_nvram == 0) {
        std::memset(c.internal_ram, 0, sizeof c.internal_ram);
    }

    std::memset(c.prg_off, 0, sizeof c.prg_off);
    std::memset(c.chr_off, 0, sizeof c.chr_off);
    // Every picture slot is writable when CHR is RAM, and none is otherwise.
    std::memset(c.chr_writable, c.chr_is_ram ? 1 : 0, sizeof c.chr_writable);
    c.chr_ciram_mask = 0;

    const hw_mapper_info* row = hw_cart_mapper_info(c.mapper);
    c.watches_ppu_address = row ? row->watches_ppu_address : 0;
    c.has_cpu_clock = cart_has_cpu_clock() ? 1 : 0;

    // This is the header's mirroring; a board reset may replace it.
    c.mirroring = c.header.vertical ? 1 : 0;
    c.wram_bank = 0;

    // With PRG ROM bytes in the header, work RAM is on exactly when wram_size is nonzero.
    // Otherwise the board table decides: board 34 turns it on with more than 8 CHR pages, and the
    // size becomes 8 KB or 0.
    if (c.header.prg_rom != 0) {
        const uint8_t on = c.wram_size != 0 ? 1 : 0;
        c.wram_enabled = c.wram_readable = c.wram_writable = on;
    } else {
        uint8_t on = row ? row->default_wram : 0;
        if (c.mapper == 34) on = c.chr_pages >= 9 ? 1 : 0;
        c.wram_enabled = c.wram_readable = c.wram_writable = on;
        c.wram_size = on ? 8192 : 0;
    }

    if (c.header.prg_nvram != 0) {
        // Only the volatile part is cleared. Example: prg_ram 8192 keeps the battery-backed bytes
        // from offset 8192 on.
        const uint32_t volatile_part = c.header.prg_ram < sizeof c.wram ? c.header.prg_ram : sizeof c.wram;
        std::memset(c.wram, 0, volatile_part);
    } else {
        std::memset(c.wram, 0, sizeof c.wram);
    }

    if (c.mapper == 16 || c.mapper == 157 || c.mapper == 159) {
        // Their battery memory is a serial EEPROM, not work RAM.
        c.wram_enabled = c.wram_readable = c.wram_writable = 0;
    }

    // The EEPROM lines go back to idle high with an idle state machine, while eeprom_data and
    // eeprom_size are left untouched.
    for (hw_cart_eeprom& e : c.eeprom) {
        e.eeprom_last_scl = 1;
        e.eeprom_last_sda = 1;
        e.eeprom_out = 0;
        e.eeprom_state = 0;
        e.eeprom_next = 0;
        e.eeprom_bits = 0;
        e.eeprom_shift = 0;
        e.eeprom_addr = 0;
        std::memset(e.eeprom_page, 0, sizeof e.eeprom_page);
        e.eeprom_page_mask = 0;
        e.eeprom_page_base = 0;
        e.eeprom_ack_phase = 0;
        e.eeprom_commit_cycle = 0;
    }
    std::memset(&c.barcode, 0, sizeof c.barcode);

    // Expansion sound state lives in the board-register area cleared above.

    c.has_late_clock = c.mapper == 20 ? 1 : 0;

    // Must follow the clearing and the work-RAM flags, which board handlers may override.
    cart_board_reset();
    // Board 85's FM core is put in its power-on state (any other board's is
    // dropped); the loader has made one already, refusing the cartridge
    // without, so a power-on never leaves board 85 without its core.
    vrc7_sound_reset(true);

    // Whatever the board reset mapped, a missing PRG buffer leaves all eight slots open bus.
    if (!c.prg_data) {
        for (uint32_t& e : c.prg_off) e = HW_PRG_OPEN_BUS;
    }
}
