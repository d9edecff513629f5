// Cartridge core: the one cartridge of the machine, its bank maps, the board
// table and the banking primitives every board uses.
//
// The record is saved, copied and restored as bytes (the two buffer pointers
// left out), so every field sits at an offset that is a multiple of its own
// width and the layout below is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

// prg_off entry flags.
constexpr uint32_t HW_PRG_WRAM = 0x80000000u;     // slot maps work RAM
constexpr uint32_t HW_PRG_OPEN_BUS = 0x40000000u; // no chip drives the bus

struct hw_cart_header {
    uint32_t prg_rom;    // PRG ROM bytes
    uint32_t chr_rom;    // CHR ROM bytes (0: CHR RAM only)
    uint32_t prg_ram;    // volatile work RAM bytes
    uint32_t prg_nvram;  // battery-backed work RAM bytes (EEPROM bytes on 16, 157, 159)
    uint32_t chr_ram;    // volatile CHR RAM bytes
    uint32_t chr_nvram;  // battery-backed CHR RAM bytes
    uint16_t mapper;     // board number after corrections
    uint8_t submapper;
    uint8_t nes2;
    uint8_t four_screen;
    uint8_t vertical;    // 1 vertical mirroring, 0 horizontal
    uint8_t battery;
    uint8_t trainer;
    uint8_t timing;      // 0 NTSC, 1 PAL, 2 multiple regions
    uint8_t pad0[7];
    uint64_t prg_file_offset;
};
static_assert(sizeof(hw_cart_header) == 48, "hw_cart_header layout");
static_assert(offsetof(hw_cart_header, mapper) == 24, "hw_cart_header layout");
static_assert(offsetof(hw_cart_header, prg_file_offset) == 40, "hw_cart_header layout");

// Two-wire serial EEPROM (24C01 / 24C02).
struct hw_cart_eeprom {
    uint8_t eeprom_data[256];
    uint16_t eeprom_size;       // 128, 256 or 0 (absent)
    uint8_t eeprom_last_scl;
    uint8_t eeprom_last_sda;
    uint8_t eeprom_out;         // 1 while the chip pulls the data line low
    uint8_t eeprom_state;       // 0 idle .. 6 master acknowledge
    uint8_t eeprom_next;
    uint8_t eeprom_bits;
    uint8_t eeprom_shift;
    uint8_t eeprom_addr;
    uint8_t eeprom_page[4];
    uint8_t eeprom_page_mask;
    uint8_t eeprom_page_base;
    uint8_t eeprom_ack_phase;
    uint8_t pad0[7];
    uint64_t eeprom_commit_cycle;  // CPU cycle a pending page write lands (0 none)
};
static_assert(sizeof(hw_cart_eeprom) == 288, "hw_cart_eeprom layout");
static_assert(offsetof(hw_cart_eeprom, eeprom_commit_cycle) == 280, "hw_cart_eeprom layout");

// Barcode reader bar stream (one byte per bar position, 1 or 0).
struct hw_cart_barcode {
    uint8_t barcode_bars[192];   // at most 160 positions are used
    uint32_t barcode_count;
    uint32_t barcode_cycles_per_bar;
    uint64_t barcode_start;
};
static_assert(sizeof(hw_cart_barcode) == 208, "hw_cart_barcode layout");

// Disk drive state.
struct fds_drive_state {
    uint16_t irq_reload;
    uint16_t irq_counter;
    uint8_t irq_enabled;
    uint8_t irq_repeat;
    uint8_t disk_regs;
    uint8_t sound_regs;
    uint8_t write_data;
    uint8_t ctrl;
    uint8_t motor;
    uint8_t scan_hold;
    uint8_t read_mode;
    uint8_t crc_control;
    uint8_t transfer_on;
    uint8_t transfer_irq;
    uint8_t ext_out;
    uint8_t timer_irq;
    uint8_t disk_irq;
    uint8_t transfer;
    uint8_t read_data;
    uint8_t bad_crc;
    uint8_t end_of_head;
    uint8_t gap_ended;
    uint8_t scanning;
    uint8_t prev_crc_control;
    uint8_t at_end;
    uint8_t pad0;
    uint16_t crc;
    uint8_t pad1[2];
    uint32_t delay;
    uint32_t position;
};
static_assert(sizeof(fds_drive_state) == 40, "fds_drive_state layout");

// Disk system wavetable sound.
struct fds_sound_state {
    uint8_t wave[64];
    uint8_t wave_write;
    uint8_t regs[11];
    uint8_t vol_speed, vol_gain, vol_off, vol_inc;
    uint8_t mod_speed, mod_gain, mod_off, mod_inc;
    uint16_t wave_freq;
    uint16_t mod_freq;
    uint32_t vol_timer;
    uint32_t mod_timer;
    uint8_t master_speed;
    uint8_t env_disabled;
    uint8_t halt;
    uint8_t master_vol;
    int8_t mod_counter;
    uint8_t mod_disabled;
    uint8_t mod_pos;
    uint8_t mod_table[64];
    uint8_t pad0;
    uint16_t mod_acc;
    uint16_t wave_acc;
    int32_t mod_out;
    uint8_t wave_pos;
    uint8_t wave_out;
    uint8_t pad1[2];
};
static_assert(sizeof(fds_sound_state) == 180, "fds_sound_state layout");

// Sunsoft FME-7 registers.
struct hw_cart_fme7 {
    uint8_t command;
    uint8_t chr[8];
    uint8_t prg[4];      // $6000 register, then $8000, $A000, $C000 banks
    uint8_t mirror;
    uint8_t irq_ctrl;    // bit 0 IRQ enable, bit 7 counter enable
    uint8_t pad0;
    uint16_t counter;
};
static_assert(sizeof(hw_cart_fme7) == 18, "hw_cart_fme7 layout");

// Sunsoft 5B sound (an AY-3-8910 core).
struct hw_cart_s5b {
    uint8_t reg[16];
    uint8_t address;
    uint8_t env;          // envelope level 0-31
    uint8_t up;
    uint8_t hold;
    uint16_t count;       // envelope step counter
    uint16_t tone_counter[3];
    uint16_t lfsr_lo;     // 17-bit noise LFSR, bits 0-15
    uint8_t lfsr_hi;      // bit 16
    uint8_t tone_out;     // tone output bits, one per channel
    uint8_t prescaler;    // 16-cycle prescaler
    uint8_t noise_divider;
    uint8_t noise_counter;
    uint8_t pad0;
};
static_assert(sizeof(hw_cart_s5b) == 36, "hw_cart_s5b layout");

// VRC7 FM register shadow and sample clock.
struct hw_cart_vrc7 {
    uint8_t reg[64];
    uint8_t address;
    uint8_t pad0[7];
    uint64_t phase;
    int16_t output;
    uint8_t pad1[6];
};
static_assert(sizeof(hw_cart_vrc7) == 88, "hw_cart_vrc7 layout");

struct hw_cart_state {
    uint8_t* prg_data;          // PRG buffer, power-of-two size
    uint32_t prg_size;          // PRG ROM bytes loaded
    uint32_t prg_pages;         // 4 KB pages in the PRG buffer (power of two)
    uint8_t* chr_data;          // CHR ROM, CHR RAM, or CHR ROM then CHR RAM
    uint32_t chr_size;          // CHR ROM bytes, or CHR RAM total without CHR ROM
    uint32_t chr_pages;         // 1 KB pages of the power-of-two part
    uint8_t chr_is_ram;
    uint8_t pad0[3];
    uint32_t chr_ram_offset;
    uint32_t chr_ram_size;
    uint8_t chr_writable[8];
    uint8_t chr_ciram_mask;     // bit n: picture slot n maps nametable RAM
    uint8_t pad1[3];
    uint32_t prg_off[8];        // $8000-$FFFF, 4 KB slots
    uint32_t chr_off[8];        // $0000-$1FFF, 1 KB slots
    hw_cart_header header;
    hw_cart_eeprom eeprom[2];
    hw_cart_barcode barcode;
    uint8_t internal_ram[1024];  // MMC5 ExRAM, Namco 163 sound RAM
    uint32_t wram_size;
    uint32_t wram_bank;         // offset into wram mapped at $6000
    uint16_t mapper;            // board number every dispatch switches on
    uint8_t mirroring;          // 0 horizontal, 1 vertical, 2/3 one-screen low/high
    uint8_t watches_ppu_address;
    uint8_t has_cpu_clock;
    uint8_t has_late_clock;
    uint8_t wram[131072];       // volatile part first, battery-backed part after it
    uint8_t wram_enabled;
    uint8_t wram_readable;
    uint8_t wram_writable;

    // Shared board registers (cleared at every power-on from here on).
    alignas(8) uint8_t shift;
    uint8_t shift_count;
    uint8_t ctrl;
    uint8_t chr0;
    uint8_t chr1;
    uint8_t prg;
    uint8_t pad2[2];
    uint64_t last_write_cycle;
    uint8_t bank_select;
    uint8_t reg[8];
    uint8_t mirror_reg;
    uint8_t ram_protect;
    uint8_t irq_latch;
    uint8_t irq_counter;
    uint8_t irq_reload;
    uint8_t irq_enable;
    uint8_t irq_out;
    uint8_t a12;
    uint8_t pad3[7];
    uint64_t a12_low_cycle;     // CPU cycle at which picture A12 last fell
    uint8_t latch;
    uint8_t data_reads;         // board 185, saturating at 255
    uint8_t pattern_pending;
    uint8_t pad4;
    uint16_t pattern_addr;
    uint16_t vrc_chr[8];
    uint16_t irq_latch16;
    uint16_t irq_counter16;
    int16_t irq_prescaler;
    uint8_t irq_mode;

    // MMC5 block.
    alignas(8) uint8_t mmc5_prg_mode;
    uint8_t mmc5_chr_mode;
    uint8_t mmc5_ram_protect[2];
    uint8_t mmc5_exram_mode;
    uint8_t mmc5_nt_map;
    uint8_t mmc5_fill_tile;
    uint8_t mmc5_fill_attr;
    uint8_t mmc5_prg_regs[5];
    uint8_t pad5;
    uint16_t mmc5_chr_regs[12];
    uint8_t mmc5_chr_last_b;
    uint8_t mmc5_chr_upper;
    uint8_t mmc5_ppu_ctrl;
    uint8_t mmc5_ppu_mask;
    uint8_t mmc5_split_ctrl;
    uint8_t mmc5_split_scroll;
    uint8_t mmc5_split_bank;
    uint8_t mmc5_split_y;
    uint8_t mmc5_irq_compare;
    uint8_t mmc5_irq_enabled;
    uint8_t mmc5_irq_pending;
    uint8_t mmc5_in_frame;
    uint8_t mmc5_line;
    uint8_t mmc5_fetch_seen;
    uint8_t mmc5_idle_cycles;
    uint8_t mmc5_repeats;
    uint8_t mmc5_fetch;
    uint8_t pad6;
    uint16_t mmc5_last_addr;
    uint8_t mmc5_bg_fetch;
    uint8_t mmc5_in_split;
    uint8_t mmc5_ex_attr;
    uint8_t mmc5_split_tile;
    uint16_t mmc5_split_nt;
    uint8_t mmc5_mul_a;
    uint8_t mmc5_mul_b;
    uint8_t mmc5_pins_dir;
    uint8_t mmc5_pins_data;
    uint8_t mmc5_timer_running;
    uint8_t mmc5_timer_irq;
    uint16_t mmc5_timer;
    uint64_t mmc5_timer_write_cycle;
    // MMC5 sound: two pulses, frame counter, PCM.
    uint8_t mmc5_pulse_regs[2][4];
    uint8_t mmc5_pulse_length[2];
    uint8_t mmc5_pulse_step[2];
    uint8_t mmc5_pulse_decay[2];
    uint8_t mmc5_pulse_divider[2];
    uint8_t mmc5_pulse_start[2];
    uint16_t mmc5_pulse_timer[2];
    uint16_t mmc5_frame_counter;
    uint8_t mmc5_sound_enable;
    uint8_t mmc5_pcm_ctrl;
    uint8_t mmc5_pcm_irq;
    uint8_t mmc5_pcm_level;
    uint8_t pad7[4];

    // Disk-system block: drive, then its sound.
    fds_drive_state fds_drive;
    fds_sound_state fds_sound;

    // VRC6 sound block.
    uint8_t vrc6_regs[9];       // three channels x three registers
    uint8_t vrc6_control;
    uint8_t vrc6_step[3];
    uint8_t vrc6_accumulator;
    uint16_t vrc6_timer[3];

    // Namco block.
    uint8_t namco_regs[16];
    uint8_t namco_ram_enable;
    uint8_t namco_sound_addr;
    uint8_t namco_auto_inc;
    uint8_t pad8;
    uint16_t namco_irq_counter;
    uint8_t n163_tick;
    uint8_t n163_channel;
    int16_t n163_output;

    // Jaleco block.
    uint8_t jaleco_prg[3];
    uint8_t jaleco_chr[8];
    uint8_t jaleco_ram_ctrl;
    uint8_t jaleco_irq_latch[4];
    uint8_t jaleco_irq_ctrl;
    uint8_t jaleco_mirror;
    uint16_t jaleco_irq_counter;

    // RAMBO-1 block.
    uint8_t rambo_regs[16];
    uint8_t rambo_cycle_mode;
    uint8_t rambo_prescaler;
    uint8_t rambo_irq_delay;
    uint8_t rambo_ciram[8];
    uint8_t pad9;

    // FME-7 and Sunsoft 5B block.
    hw_cart_fme7 fme7;
    hw_cart_s5b s5b;

    // VRC7 block.
    hw_cart_vrc7 vrc7;
};

static_assert(sizeof(hw_cart_state) == 133720, "hw_cart_state is saved whole");
static_assert(offsetof(hw_cart_state, chr_data) == 16, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, chr_is_ram) == 32, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, chr_writable) == 44, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, prg_off) == 56, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, chr_off) == 88, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, header) == 120, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, eeprom) == 168, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, barcode) == 744, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, internal_ram) == 952, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, wram_size) == 1976, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, mapper) == 1984, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, wram) == 1990, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, wram_enabled) == 133062, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, shift) == 133072, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, bank_select) == 133088, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, a12_low_cycle) == 133112, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, latch) == 133120, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, vrc_chr) == 133126, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, mmc5_prg_mode) == 133152, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, mmc5_timer_write_cycle) == 133224, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, fds_drive) == 133264, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, vrc6_regs) == 133484, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, namco_regs) == 133504, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, jaleco_prg) == 133530, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, rambo_regs) == 133550, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, fme7) == 133578, "hw_cart_state layout");
static_assert(offsetof(hw_cart_state, vrc7) == 133632, "hw_cart_state layout");

// Block sizes the state hash folds byte by byte.
constexpr size_t HW_CART_MMC5_BLOCK = offsetof(hw_cart_state, fds_drive) - offsetof(hw_cart_state, mmc5_prg_mode);
constexpr size_t HW_CART_NAMCO_BLOCK = offsetof(hw_cart_state, jaleco_prg) - offsetof(hw_cart_state, namco_regs);
constexpr size_t HW_CART_JALECO_BLOCK = offsetof(hw_cart_state, rambo_regs) - offsetof(hw_cart_state, jaleco_prg);
constexpr size_t HW_CART_RAMBO_BLOCK = offsetof(hw_cart_state, pad9) - offsetof(hw_cart_state, rambo_regs);
constexpr size_t HW_CART_FME7_BLOCK = offsetof(hw_cart_state, vrc7) - offsetof(hw_cart_state, fme7);
static_assert(HW_CART_MMC5_BLOCK == 112 && HW_CART_NAMCO_BLOCK == 26 && HW_CART_JALECO_BLOCK == 20 &&
              HW_CART_RAMBO_BLOCK == 27 && HW_CART_FME7_BLOCK == 54, "board block sizes");

extern hw_cart_state hw_cart;

// Set when a mod patches PRG ROM; cleared by every cartridge load.
extern uint8_t hw_prg_modified;

// One row of the board table.
struct hw_mapper_info {
    int32_t number;
    const char* name;
    uint8_t watches_ppu_address;
    uint8_t default_wram;
};
constexpr int HW_MAPPER_COUNT = 81;
extern const hw_mapper_info MAPPERS[HW_MAPPER_COUNT];

bool hw_cart_supports(int board);
const char* hw_cart_mapper_name(int board);
// Row of the board table, null for an unknown board.
const hw_mapper_info* hw_cart_mapper_info(int board);

// Banking primitives: every bank number wraps onto the buffer.
void map_prg32(uint8_t bank);
void map_prg16(int half, uint8_t bank);
void map_chr8(uint8_t bank);
void map_chr4(int half, uint8_t bank);
// 8 KB PRG bank into CPU slots 2q and 2q+1 ($8000 + q x $2000); bank numbers
// counted back from the end (~0u the last, ~1u the second-to-last) wrap too.
void map_prg8(int quarter, uint32_t bank);
// The MMC3-style PRG layout: `first` at $8000 (at $C000 when `swap`),
// `second` at $A000, `other` in the slot `first` left, `last` at $E000.
void map_prg8_swap(bool swap, uint32_t first, uint32_t second, uint32_t other, uint32_t last = ~0u);
// 1 KB CHR bank into picture slot `slot`; 2 KB bank into slots 2p and 2p+1.
void map_chr1(int slot, uint32_t bank);
void map_chr2(int pair, uint32_t bank);

// The two-bit mirroring field of the Konami, Sunsoft and Bandai chips:
// vertical, horizontal, one-screen lower, one-screen upper.
inline uint8_t cart_mirror_vh(uint8_t field) {
    static constexpr uint8_t mirror[4] = {1, 0, 2, 3};
    return mirror[field & 3];
}

// What a board's own reader makes of a CPU read of $4020-$7FFF.
enum cart_read_result : uint8_t {
    CART_READ_GO_ON,   // not the board's: the generic work-RAM path decides
    CART_READ_OPEN,    // nothing drives the bus
    CART_READ_DRIVEN,  // the board drove the value
};

void hw_cart_power_on();
bool hw_prg_is_rom(uint16_t addr);
bool hw_prg_is_stable();

// Byte at CPU address $8000-$FFFF through prg_off, as the bus sees it;
// open_bus is returned for an open-bus slot (and when nothing is loaded).
uint8_t hw_cart_prg_byte(uint16_t addr, uint8_t open_bus);

// Expansion sound level in the mixer's units (0 without expansion sound).
double hw_cart_audio_level();
// The expansion sound core outside the record (the VRC7's FM core): its size
// (0 without one) and a copy out and back for snapshots; rebuilt from the
// record after a save-state load (sound.h declares the units).
size_t hw_cart_sound_snapshot_size();
void hw_cart_sound_snapshot(void* dst);
void hw_cart_sound_restore(const void* src);
void hw_cart_sound_reloaded();

// Sizes of the PRG and CHR buffers as allocated by the loader (not part of
// the saved record): reads through the bank maps stay inside them.
extern uint32_t hw_cart_prg_alloc;
extern uint32_t hw_cart_chr_alloc;
