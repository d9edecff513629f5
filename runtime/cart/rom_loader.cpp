// iNES 1.0 and NES 2.0 loader: header decoding, per-board defaults, known-dump
// corrections, validation, buffers and the commit into hw_cart.
#include "runtime/cart/rom_loader.h"

#include <cstdlib>
#include <cstring>

#include "runtime/cart/cart.h"
#include "runtime/cart/disk/fds.h"
#include "runtime/cart/sound.h"
#include "runtime/core/checksum.h"
#include "runtime/core/interp.h"

// The project ships no known-dump rows: every image loads by its header.
static const nes_known_dump s_no_dumps[1] = {};
// With a count of 0, known_dump_corrections never searches. The single empty row only gives the
// pointer something to point at.
const nes_known_dump* nes_known_dumps = s_no_dumps;
size_t nes_known_dumps_count = 0;

static constexpr uint64_t KIB = 1024;

// NES 2.0 ROM size: exponent form when the size nibble is $F, else
// (lsb | nibble << 8) units. Returns false for a refused size.
static bool nes2_rom_size(uint8_t lsb, uint8_t nibble, uint64_t unit, uint64_t& size) {
    if (nibble == 0x0F) {
        // Exponent form gives size = (2 × (lsb AND 3) + 1) << (lsb >> 2). For example, $1D gives 3
        // << 7 = 384 bytes. An lsb of $6C or more would need an exponent of 27 or more and is
        // refused. The limit is 64 MiB.
        if (lsb >= 0x6C) return false;
        size = uint64_t(2 * (lsb & 3) + 1) << (lsb >> 2);
        return size <= 0x4000000u;
    }
    // For example, lsb 2 with nibble 0 in 16 KB units gives 32 KB.
    size = (uint64_t(lsb) | (uint64_t(nibble) << 8)) * unit;
    return true;
}

// A shift count is turned into bytes, so nibble 7 gives 8192 and 0 gives none.
static uint32_t nes2_ram_size(uint8_t nibble) { return nibble ? 64u << nibble : 0u; }

static uint64_t pow2_at_least(uint64_t n) {
    uint64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Decoded header before it is committed.
struct ines_image {
    hw_cart_header h;
    uint32_t board;
    uint64_t prg;    // PRG ROM bytes
    uint64_t chr;    // CHR ROM bytes
    uint64_t offset; // start of PRG ROM in the image
};

// CHR RAM of an iNES 1.0 header without CHR ROM: all the board carries.
static uint32_t ines1_chr_ram(uint32_t board) {
    switch (board) {
    case 13: return 16 * 1024;
    case 28:  // Action 53: four 8 KB banks
    case 96: return 32 * 1024;
    default: return 8192;
    }
}

// Work RAM of an iNES 1.0 header by board (byte 8 in 8 KB units).
static void ines1_defaults(ines_image& im, const uint8_t* b) {
    hw_cart_header& h = im.h;
    const uint32_t board = im.board;
    const bool battery = h.battery != 0;
    uint32_t wram = 0;
    // A nonzero byte 8 wins over the per-board table.
    if (b[8] != 0) {
        wram = uint32_t(b[8]) * 8192u;
    } else {
        switch (board) {
        case 1: case 155: wram = 32 * 1024; break;
        case 4: case 68: case 69: case 118: wram = 8192; break;
        case 5: wram = 64 * 1024; break;
        case 10: case 21: case 23: case 24: case 25: case 26: case 73: case 85: wram = 8192; break;
        case 18: case 19: case 210: case 206: wram = battery ? 8192 : 0; break;
        case 34: wram = b[5] >= 2 ? 8192 : 0; break;
        default: wram = 0; break;
        }
    }
    // The battery bit decides whether the RAM counts as saved.
    h.prg_ram = battery ? 0 : wram;
    h.prg_nvram = battery ? wram : 0;

    // These board-specific sizes replace the table result. cyc_load_ines later uses prg_nvram to
    // size the EEPROM records of boards 16, 157 and 159.
    switch (board) {
    case 16: h.prg_ram = 0; h.prg_nvram = battery ? 256 : 0; break;
    case 153: h.prg_ram = 0; h.prg_nvram = 8192; break;
    case 157: h.prg_ram = 0; h.prg_nvram = battery ? 128 : 0; break;
    case 159: h.prg_ram = 0; h.prg_nvram = 128; break;
    case 80: case 207: h.prg_ram = battery ? 0 : 128; h.prg_nvram = battery ? 128 : 0; break;
    case 82: h.prg_ram = battery ? 0 : 5120; h.prg_nvram = battery ? 5120 : 0; break;
    case 210: if (!battery) { h.prg_ram = 0; h.prg_nvram = 0; } break;
    default: break;
    }

    h.chr_ram = 0;
    h.chr_nvram = 0;
    // CHR RAM is assumed only without CHR ROM. Boards 77 and 119 carry 8 KB of it next to their
    // ROM.
    if (b[5] == 0) h.chr_ram = ines1_chr_ram(board);
    if (board == 77) {
        h.chr_ram = 8192;
        h.four_screen = 1;
    }
    if (board == 119) h.chr_ram = 8192;
}

static void known_dump_corrections(ines_image& im, const uint8_t* data, const uint8_t* b) {
    hw_cart_header& h = im.h;
    // iNES 1.0 images are always looked up. NES 2.0 images are looked up only for boards 185 and
    // 210 with submapper 0.
    const bool consult = !h.nes2 || ((im.board == 185 || im.board == 210) && h.submapper == 0);
    const nes_known_dump* match = nullptr;
    if (consult && nes_known_dumps_count != 0) {
        // The CRC covers the PRG and CHR bytes only, leaving out the header and any trainer.
        const uint32_t crc = hw_crc32(0, data + im.offset, size_t(im.prg + im.chr));
        for (size_t i = 0; i < nes_known_dumps_count; i++) {
            const nes_known_dump& row = nes_known_dumps[i];
            if (row.crc32 == crc && (im.board == row.board || im.board == row.alt_board)) {
                match = &row;
                break;
            }
        }
    }
    if (match) {
        const uint32_t header_board = im.board;
        im.board = match->board;
        h.submapper = match->submapper;
        if (match->mirroring == 2) h.vertical = 1;
        else if (match->mirroring == 1) h.vertical = 0;
        h.four_screen = match->four_screen;
        // An iNES 1.0 board 1 or 155 header with an explicit byte 8 keeps its own RAM size even
        // when a row overrides it.
        const bool keep_header_ram = !h.nes2 && (header_board == 1 || header_board == 155) && b[8] != 0;
        if (match->ram_override == 1 && !keep_header_ram) {
            h.prg_ram = match->prg_ram;
            h.prg_nvram = match->prg_nvram;
            h.battery = match->prg_nvram != 0 ? 1 : 0;
        }
        return;
    }
    // On iNES 1.0 board 78, the four-screen bit is taken to mean submapper 3 and is then cleared.
    if (im.board == 78 && !h.nes2 && h.submapper == 0 && h.four_screen == 1) {
        h.submapper = 3;
        h.four_screen = 0;
    }
    // This gives NES 2.0 headers that declare no RAM the same small RAM as ines1_defaults. Board
    // 552 gets it only here.
    if ((im.board == 80 || im.board == 207 || im.board == 82 || im.board == 552) && h.prg_ram == 0 &&
        h.prg_nvram == 0) {
        h.prg_ram = (im.board == 82 || im.board == 552) ? 5120 : 128;
    }
    // Submapper 0 on board 210 is resolved by the battery bit, which board_accepts then checks as
    // 1 or 2.
    if (im.board == 210 && h.submapper == 0) h.submapper = h.battery ? 1 : 2;
}

static bool board_accepts(const ines_image& im) {
    const hw_cart_header& h = im.h;
    const uint32_t sub = h.submapper;
    const uint64_t prg = im.prg;
    const uint64_t chr_rom = im.chr;
    // ram adds both kinds of PRG RAM, and chr adds ROM and both kinds of CHR RAM.
    const uint64_t ram = uint64_t(h.prg_ram) + h.prg_nvram;
    const uint64_t chr = chr_rom + h.chr_ram + h.chr_nvram;
    const bool fs = h.four_screen != 0;
    switch (im.board) {
    case 1:
    case 155:
        if (fs || chr > 128 * KIB || prg > 512 * KIB || ram > 32 * KIB) return false;
        // PRG above 256 KB is allowed only with no more than 8 KB of CHR.
        if (prg > 256 * KIB && chr > 8 * KIB) return false;
        if (h.nes2 && ram > 8 * KIB && chr > 8 * KIB && !(ram == 16 * KIB && chr <= 64 * KIB)) return false;
        switch (sub) {
        case 0: case 3: case 7: return true;
        case 1: return prg == 512 * KIB && chr == 8 * KIB && ram == 8 * KIB;
        case 2: return prg <= 256 * KIB && chr == 8 * KIB && ram == 16 * KIB;
        case 4: return chr == 8 * KIB && ram == 32 * KIB;
        case 5: return prg == 32 * KIB;
        default: return false;
        }
    case 2: case 3: case 7: case 21: case 34: case 85:
        return sub <= 2;
    case 5: {
        if (sub != 0 || fs || prg > 1024 * KIB || chr_rom > 1024 * KIB) return false;
        // With a single kind of RAM, the total must be 0 or one of 8-128 KB. With both kinds, each
        // must be 8 or 32 KB.
        if (h.prg_ram == 0 || h.prg_nvram == 0) {
            return ram == 0 || ram == 8 * KIB || ram == 16 * KIB || ram == 32 * KIB || ram == 64 * KIB ||
                   ram == 128 * KIB;
        }
        const auto ok = [](uint32_t v) { return v == 8 * KIB || v == 32 * KIB; };
        return ok(h.prg_ram) && ok(h.prg_nvram);
    }
    case 16:
        if (sub != 0 && sub != 4 && sub != 5) return false;
        if (h.prg_ram != 0 || (h.prg_nvram != 0 && h.prg_nvram != 256)) return false;
        if (h.prg_nvram == 256 && sub == 4) return false;
        return prg <= 256 * KIB && chr_rom <= 256 * KIB;
    case 18: case 80: case 82: case 207: case 552:
        return sub == 0 && !fs && ram <= 8 * KIB;
    case 19:
        // Board 19 needs CHR ROM, and submapper 1 allows no RAM at all.
        return chr_rom != 0 && sub <= 5 && !fs && ram <= 8 * KIB && !(sub == 1 && ram != 0);
    case 20:
        // Board 20 never loads from an iNES image; only cyc_load_fds sets it up.
        return false;
    case 23: case 25:
        return sub <= 3;
    case 32:
        return sub <= 1 && !fs;
    case 40:
        return sub == 0 && chr_rom <= 8 * KIB && prg == 64 * KIB && ram == 0 && !fs;
    case 68:
        return sub == 0 && !fs && chr_rom != 0 && ram <= 8 * KIB;
    case 71: case 206: case 232:
        return sub <= 1;
    case 77:
        return sub == 0 && fs && h.chr_nvram == 0 && h.chr_ram == 8 * KIB && chr_rom >= 1 &&
               chr_rom <= 32 * KIB && prg <= 512 * KIB;
    case 78:
        return (sub == 0 || sub == 1 || sub == 3) && !fs;
    case 96:
        return chr_rom == 0 && h.chr_ram == 32 * KIB && sub == 0 && prg <= 128 * KIB;
    case 118:
        return sub == 0 && !fs;
    case 119:
        return sub == 0 && !fs && chr_rom >= 1 && chr_rom <= 64 * KIB && h.chr_ram == 8 * KIB &&
               h.chr_nvram == 0;
    case 153:
        return chr_rom == 0 && h.chr_nvram == 0 && h.chr_ram == 8 * KIB && h.prg_nvram == 8 * KIB &&
               h.prg_ram == 0 && sub == 0 && prg <= 512 * KIB;
    case 157:
        return sub == 0 && h.prg_ram == 0 && (h.prg_nvram == 0 || h.prg_nvram == 128) && chr_rom == 0 &&
               h.chr_nvram == 0 && h.chr_ram == 8 * KIB && prg <= 256 * KIB;
    case 159:
        return sub == 0 && h.prg_ram == 0 && h.prg_nvram == 128 && prg <= 256 * KIB && chr_rom <= 256 * KIB;
    case 185:
        return chr_rom == 8 * KIB && (sub == 0 || (sub >= 4 && sub <= 7)) && prg <= 32 * KIB && ram == 0;
    case 210:
        if (chr_rom == 0 || fs) return false;
        if (sub == 1) return ram <= 8 * KIB;
        if (sub == 2) return ram == 0;
        return false;
    default:
        // A board without its own case is accepted only with submapper 0.
        return sub == 0;
    }
}

// The header stage: signature, form, board, ROM sizes and the refusals the
// 16 header bytes decide alone. Touches nothing outside im.
static int ines_header(const uint8_t* b, ines_image& im) {
    // im is zeroed before the signature check, so a refused signature leaves every fact at 0.
    im = ines_image{};
    if (b[0] != 'N' || b[1] != 'E' || b[2] != 'S' || b[3] != 0x1A) return CYC_INES_NOT_INES;
    hw_cart_header& h = im.h;

    // NES 2.0 is recognised when bits 2-3 of byte 7 are 10b.
    h.nes2 = (b[7] & 0x0C) == 0x08 ? 1 : 0;
    h.vertical = b[6] & 1;
    h.battery = (b[6] >> 1) & 1;
    h.trainer = (b[6] >> 2) & 1;
    h.four_screen = (b[6] >> 3) & 1;
    // A trainer puts 512 bytes between the header and the PRG ROM.
    im.offset = h.trainer ? 528 : 16;

    if (h.nes2) {
        // The board number takes 12 bits. For example, b6 = $41, b7 = $10 and b8 = $01 give board
        // $114.
        im.board = (uint32_t(b[8] & 0x0F) << 8) | (b[7] & 0xF0) | (b[6] >> 4);
        h.submapper = b[8] >> 4;
        h.timing = b[12] & 3;
        if (!nes2_rom_size(b[4], b[9] & 0x0F, 16 * KIB, im.prg)) return CYC_INES_ROM_SIZE;
        if (!nes2_rom_size(b[5], b[9] >> 4, 8 * KIB, im.chr)) return CYC_INES_ROM_SIZE;
        h.prg_ram = nes2_ram_size(b[10] & 0x0F);
        h.prg_nvram = nes2_ram_size(b[10] >> 4);
        h.chr_ram = nes2_ram_size(b[11] & 0x0F);
        h.chr_nvram = nes2_ram_size(b[11] >> 4);
    } else {
        im.board = (b[7] & 0xF0) | (b[6] >> 4);
        im.prg = uint64_t(b[4]) * 16 * KIB;
        im.chr = uint64_t(b[5]) * 8 * KIB;
    }

    // This also refuses an image with no PRG ROM.
    if (im.prg < 4 * KIB) return CYC_INES_PRG_TOO_SMALL;
    if ((b[7] & 3) != 0) return CYC_INES_CONSOLE_TYPE;
    if (h.nes2 && h.timing == 3) return CYC_INES_TIMING;
    return CYC_INES_OK;
}

int cyc_ines_check_header(const uint8_t* header, cyc_ines_header_facts* facts) {
    ines_image im;
    const int result = ines_header(header, im);
    if (facts) {
        // Facts are filled even on refusal, so a caller can learn the expected image size from the
        // header alone.
        facts->image_size = im.offset + im.prg + im.chr;
        facts->prg_rom = im.prg;
        facts->chr_rom = im.chr;
        facts->board = im.board;
        facts->submapper = im.h.submapper;
        facts->nes2 = im.h.nes2;
    }
    return result;
}

// Decodes, corrects and validates an image; false on every refusal. Touches
// nothing outside im.
static bool ines_decode(const uint8_t* data, size_t size, ines_image& im) {
    if (!data || size < 16) return false;
    if (ines_header(data, im) != CYC_INES_OK) return false;
    const uint8_t* b = data;
    hw_cart_header& h = im.h;
    // Bytes beyond the ROM data are allowed.
    if (uint64_t(size) < im.offset + im.prg + im.chr) return false;

    // Defaults come before the corrections, which test the prg_ram and prg_nvram they set.
    if (!h.nes2) ines1_defaults(im, b);
    known_dump_corrections(im, data, b);

    if (!hw_cart_supports(int(im.board))) return false;
    if (uint64_t(h.prg_ram) + h.prg_nvram > 0x20000u) return false;
    if (uint64_t(h.chr_ram) + h.chr_nvram > 0x100000u) return false;
    // Apart from boards 77 and 119, an image needs exactly one of CHR ROM or CHR RAM.
    if (im.board != 77 && im.board != 119) {
        const bool has_rom = im.chr != 0;
        const bool has_ram = uint64_t(h.chr_ram) + h.chr_nvram != 0;
        if (has_rom == has_ram) return false;
    }
    if (!board_accepts(im)) return false;

    h.prg_rom = uint32_t(im.prg);
    h.chr_rom = uint32_t(im.chr);
    h.mapper = uint16_t(im.board);
    h.prg_file_offset = im.offset;
    return true;
}

static void eeprom_load_reset(hw_cart_eeprom& e, uint16_t size) {
    std::memset(&e, 0, sizeof e);
    // The EEPROM contents start as $FF, and both lines start high.
    std::memset(e.eeprom_data, 0xFF, sizeof e.eeprom_data);
    e.eeprom_last_scl = 1;
    e.eeprom_last_sda = 1;
    e.eeprom_size = size;
}

// Releases the previous buffers and clears the record from chr_is_ram on.
static void cart_release_and_clear() {
    std::free(hw_cart.prg_data);
    std::free(hw_cart.chr_data);
    hw_cart.prg_data = nullptr;
    hw_cart.chr_data = nullptr;
    hw_cart.prg_size = hw_cart.prg_pages = 0;
    hw_cart.chr_size = hw_cart.chr_pages = 0;
    // Everything from chr_is_ram to the end of the record is zeroed by byte offset. Fields placed
    // before it must be reset by hand, as the lines above do.
    const size_t from = offsetof(hw_cart_state, chr_is_ram);
    std::memset(reinterpret_cast<uint8_t*>(&hw_cart) + from, 0, sizeof(hw_cart_state) - from);
    hw_cart_prg_alloc = 0;
    hw_cart_chr_alloc = 0;
}

// Neither load runs from a hook the CPU calls inside an instruction: it frees
// the PRG ROM that the rest of the instruction reads.
bool cyc_load_ines(const uint8_t* data, size_t size) {
    // This refusal comes first, so the loaded cartridge is left untouched.
    if (cyc_cpu_refuse_inside("cart", "cyc_load_ines")) return false;
    ines_image im;
    if (!ines_decode(data, size, im)) return false;
    const hw_cart_header& h = im.h;

    // PRG ROM is rounded up to a power of two with zero fill. For example, 24 KB of PRG uses a 32
    // KB buffer, which is 8 pages of 4 KB.
    const uint64_t prg_buf = pow2_at_least(im.prg);
    const uint64_t chr_ram_total = uint64_t(h.chr_ram) + h.chr_nvram;
    const uint64_t chr_n = im.chr != 0 ? im.chr : chr_ram_total;
    // CHR uses at least 4 KB. Boards with both ROM and RAM append the RAM after the power-of-two
    // area. For example, board 119 with 64 KB of ROM and 8 KB of RAM uses 72 KB with the RAM at 64
    // KB.
    const uint64_t chr_pow2 = pow2_at_least(chr_n > 4096 ? chr_n : 4096);
    const uint64_t chr_extra = (im.chr != 0 && h.chr_ram != 0) ? h.chr_ram : 0;

    uint8_t* prg = static_cast<uint8_t*>(std::calloc(size_t(prg_buf), 1));
    uint8_t* chr = static_cast<uint8_t*>(std::calloc(size_t(chr_pow2 + chr_extra), 1));
    // Board 85's FM core is made while the previous cartridge is still
    // whole: a core that cannot be had refuses the load (reported) and
    // leaves the loaded game playing.
    if (!prg || !chr || (h.mapper == 85 && !vrc7_sound_reserve())) {
        std::free(prg);
        std::free(chr);
        return false;
    }
    // The copies are made before the release so that a failure earlier leaves the previous
    // cartridge in place.
    std::memcpy(prg, data + im.offset, size_t(im.prg));
    if (im.chr) std::memcpy(chr, data + im.offset + im.prg, size_t(im.chr));

    cart_release_and_clear();
    hw_cart_state& c = hw_cart;
    c.header = h;
    c.prg_data = prg;
    c.prg_size = uint32_t(im.prg);
    c.prg_pages = uint32_t(prg_buf / 4096);
    c.chr_data = chr;
    c.chr_size = uint32_t(chr_n);
    // CHR pages count 1 KB and PRG pages count 4 KB.
    c.chr_pages = uint32_t(chr_pow2 / 1024);
    // Boards that mix ROM and RAM still count as CHR ROM. Their RAM is reached through
    // chr_ram_offset.
    c.chr_is_ram = im.chr == 0 ? 1 : 0;
    if (im.chr == 0) {
        c.chr_ram_offset = 0;
        c.chr_ram_size = uint32_t(chr_ram_total);
    } else if (chr_extra) {
        c.chr_ram_offset = uint32_t(chr_pow2);
        c.chr_ram_size = uint32_t(chr_extra);
    }
    hw_cart_prg_alloc = uint32_t(prg_buf);
    hw_cart_chr_alloc = uint32_t(chr_pow2 + chr_extra);
    hw_prg_modified = 0;
    c.mapper = h.mapper;

    const uint16_t nv = uint16_t(h.prg_nvram);
    // Board 157 has two records: a 256-byte one and one of the battery size. Boards 16 and 159 use
    // the battery size, and every other board gets size 0.
    eeprom_load_reset(c.eeprom[0], c.mapper == 157 ? 256 : (c.mapper == 16 || c.mapper == 159) ? nv : 0);
    eeprom_load_reset(c.eeprom[1], c.mapper == 157 ? nv : 0);

    // Board 153's work RAM starts as $FF instead of the 0 left by the clear.
    if (c.mapper == 153) std::memset(c.wram, 0xFF, 8192);
    c.wram_size = h.prg_ram + h.prg_nvram;
    c.mirroring = h.vertical ? 1 : 0;

    // Power-on runs only after the whole record describes the new cartridge.
    hw_cart_power_on();
    return true;
}

bool cyc_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* disk, size_t disk_size,
                  const cyc_fds_options* options) {
    if (cyc_cpu_refuse_inside("cart", "cyc_load_fds")) return false;
    cyc_fds_options defaults;
    cyc_fds_default_options(&defaults);
    if (!options) options = &defaults;
    // The BIOS must be exactly 8 KB.
    if (!bios || bios_size != 8192) return false;
    uint8_t* prg = static_cast<uint8_t*>(std::malloc(8192));
    uint8_t* chr = static_cast<uint8_t*>(std::calloc(8192, 1));
    // The allocations and the disk load are checked before the previous cartridge is released.
    if (!prg || !chr || !cyc_fds_load_media(disk, disk_size, options)) {
        std::free(prg);
        std::free(chr);
        return false;
    }
    std::memcpy(prg, bios, 8192);

    cart_release_and_clear();
    hw_cart_state& c = hw_cart;
    c.header = hw_cart_header{};
    // The disk board gets an 8 KB BIOS as PRG ROM, 32 KB of work RAM, 8 KB of CHR RAM and vertical
    // mirroring.
    c.header.mapper = 20;
    c.header.prg_rom = 8192;
    c.header.prg_ram = 32768;
    c.header.chr_ram = 8192;
    c.header.vertical = 1;
    hw_prg_modified = 0;
    c.prg_data = prg;
    c.prg_size = 8192;
    // Two 4 KB pages cover the 8 KB BIOS.
    c.prg_pages = 2;
    c.chr_data = chr;
    c.chr_size = 8192;
    c.chr_pages = 8;
    c.chr_is_ram = 1;
    c.chr_ram_offset = 0;
    c.chr_ram_size = 8192;
    hw_cart_prg_alloc = 8192;
    hw_cart_chr_alloc = 8192;
    c.mapper = 20;
    c.wram_size = 32768;
    c.mirroring = 1;
    hw_cart_power_on();
    return true;
}
