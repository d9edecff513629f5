// The generator's shared context: the reserved zero page, the board, the
// code units and the emission helpers every block uses. Internal to the
// progen library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/progen/asm6502.h"
#include "tools/progen/progen.h"
#include "tools/progen/progen_rng.h"

// ---- Memory map of every program ----

// Reserved zero page $00-$3F: random data writes never reach it. The
// markers the harness reads (progen.h) come first.
namespace zp {
constexpr uint8_t SAVE_S = PROGEN_SAVED_S;  // S saved by a top-level stack window, 0 outside
constexpr uint8_t SHADOW_4015 = 0x10;       // last deliberate $4015 value
constexpr uint8_t SHADOW_4010 = 0x11;       // last deliberate $4010 value
constexpr uint8_t SHADOW_2000 = 0x12;       // $2000 as the NMI handler restores it
constexpr uint8_t SHADOW_2001 = 0x13;
constexpr uint8_t BOARD_CMD = 0x14;         // FME-7 command register, restored by the IRQ handler
constexpr uint8_t BOARD_REARM = 0x15;       // nonzero: the IRQ handler re-arms the board counter
constexpr uint8_t BOARD_RELOAD_LO = 0x16;   // counter values the handler re-arms with
constexpr uint8_t BOARD_RELOAD_HI = 0x17;
constexpr uint8_t SCROLL_X = 0x18;
constexpr uint8_t SCROLL_Y = 0x19;
constexpr uint8_t STATUS = 0x1A;            // $4015 as the IRQ handler read it
constexpr uint8_t COUNTERS = 0x20;          // loop counters, 16 bytes by unit and depth
constexpr uint8_t WPTR = 0x30;              // four pointers that always point at writable data
constexpr uint8_t RPTR = 0x38;              // four pointers for reads, anywhere
}  // namespace zp

// Loop counter slots by unit: main, subroutine, bank routine, RAM routine.
constexpr uint8_t COUNTER_MAIN = zp::COUNTERS + 0;   // 4 deep
constexpr uint8_t COUNTER_SUB = zp::COUNTERS + 4;    // 4 deep
constexpr uint8_t COUNTER_BANK = zp::COUNTERS + 8;   // 3 deep
constexpr uint8_t COUNTER_RAM = zp::COUNTERS + 11;   // 2 deep

constexpr uint16_t OAM_PAGE = 0x0200;   // the sprite page, changed only by sprite blocks
constexpr uint16_t RAM_CODE = 0x0300;   // routines copied to RAM, never a data target
constexpr uint16_t RAM_CODE_SIZE = 0x100;

// ---- Opcodes the generator names ----
enum : uint8_t {
    OP_BRK = 0x00, OP_ORA_IMM = 0x09, OP_PHP = 0x08, OP_ASL_A = 0x0A, OP_BPL = 0x10, OP_CLC = 0x18,
    OP_JSR = 0x20, OP_BIT_ZP = 0x24, OP_PLP = 0x28, OP_AND_IMM = 0x29, OP_ROL_A = 0x2A, OP_BIT_ABS = 0x2C,
    OP_BMI = 0x30, OP_SEC = 0x38, OP_RTI = 0x40, OP_PHA = 0x48, OP_EOR_IMM = 0x49, OP_LSR_A = 0x4A,
    OP_JMP = 0x4C, OP_BVC = 0x50, OP_CLI = 0x58, OP_RTS = 0x60, OP_PLA = 0x68, OP_ADC_IMM = 0x69,
    OP_BVS = 0x70, OP_SEI = 0x78, OP_STY_ZP = 0x84, OP_STA_ZP = 0x85, OP_STX_ZP = 0x86, OP_DEY = 0x88,
    OP_TXA = 0x8A, OP_STY_ABS = 0x8C, OP_STA_ABS = 0x8D, OP_STX_ABS = 0x8E, OP_BCC = 0x90,
    OP_STA_IZY = 0x91, OP_STA_ZPX = 0x95, OP_TYA = 0x98, OP_STA_ABY = 0x99, OP_TXS = 0x9A,
    OP_STA_ABX = 0x9D, OP_LDY_IMM = 0xA0, OP_LDX_IMM = 0xA2, OP_LDY_ZP = 0xA4, OP_LDA_ZP = 0xA5,
    OP_LDX_ZP = 0xA6, OP_TAY = 0xA8, OP_LDA_IMM = 0xA9, OP_TAX = 0xAA, OP_LDA_ABS = 0xAD,
    OP_LDX_ABS = 0xAE, OP_BCS = 0xB0, OP_LDA_IZY = 0xB1, OP_LDA_ZPX = 0xB5, OP_LDA_ABY = 0xB9,
    OP_TSX = 0xBA, OP_LDA_ABX = 0xBD, OP_CPY_IMM = 0xC0, OP_CMP_ZP = 0xC5, OP_DEC_ZP = 0xC6,
    OP_INY = 0xC8, OP_CMP_IMM = 0xC9, OP_DEX = 0xCA, OP_BNE = 0xD0, OP_CLD = 0xD8, OP_CPX_IMM = 0xE0,
    OP_INC_ZP = 0xE6, OP_INX = 0xE8, OP_NOP = 0xEA, OP_INC_ABS = 0xEE, OP_BEQ = 0xF0, OP_NOP_ZP = 0x04,
};

// ---- Features, for the summary ----
enum feature : int {
    F_MEMOPS, F_UNOFFICIAL, F_IO_RMW, F_PAGE_CROSS, F_REG_LOOPS, F_QUIET_LOOPS, F_RAM_LOOPS, F_JMP_LOOPS,
    F_CALL_LOOPS, F_CALLS, F_DELAYS, F_SH_OPS, F_STACK_WRAP, F_TAS, F_IFLAG, F_PLP, F_RTI, F_BRK,
    F_NMI_TOGGLE, F_FRAME_IRQ, F_DMC_IRQ, F_DMC_DMA, F_BOARD_IRQ, F_OAM_DMA, F_OAM_ODD_PAGE, F_BANK_CALLS,
    F_BANK_READS, F_CHR_BANKS, F_RAM_CODE, F_SMC, F_PPU_REGS, F_PPU_VBLANK, F_PPU_MID_LINE, F_SPRITE0,
    F_SPRITES_8X16, F_VRAM, F_APU, F_FRAME_EDGE, F_EXP_SOUND, F_MIRRORING, F_BOARD_EXTRA, F_WRAM,
    F_OPEN_BUS, F_MIRRORS, F_PRG_READS, F_COUNT
};
extern const char *const FEATURE_NAMES[F_COUNT];

// A contiguous address range random stores may reach.
struct mem_range {
    uint16_t lo, hi;  // inclusive
    uint8_t weight;
};

// A PRG window a board can switch: base address and 8 or 16 KB.
struct prg_window {
    uint16_t base;
    uint8_t kb;
};

struct board_info {
    int number = 0;
    int submapper = 0;
    bool chr_ram = false;
    bool wram = false;            // 8 KB of work RAM declared in the header
    bool wram_data = false;       // random stores at $6000-$7FFF reach no register
    bool has_irq = false;
    bool has_sound = false;
    bool vertical = false;        // header mirroring bit
    uint32_t prg_banks = 16;      // 8 KB banks; the last is the fixed code bank
    uint32_t chr_kb = 128;        // CHR ROM (0 with CHR RAM)
    std::vector<mem_range> open_writes;  // stores reach nothing here
    std::vector<prg_window> windows;
};

enum unit_kind : uint8_t { UNIT_MAIN, UNIT_SUB, UNIT_BANK, UNIT_RAM, UNIT_LEAF, UNIT_HANDLER };

struct routine {
    int label = -1;
    uint8_t clobbers = 0;   // REG_A | REG_X | REG_Y
    uint32_t cycles = 0;    // estimate of one call
};

// An operand byte of a RAM routine another block may rewrite: any value is
// safe there (an immediate, a read address's low byte, a loop count).
struct ram_patch {
    uint16_t addr;
    int routine;  // index into gen::ram_routines
};

// Block kinds of the main loop.
enum block_kind : int {
    B_MEMOPS, B_REG_LOOP, B_RAM_LOOP, B_CALL, B_BANK_CALL, B_BANK_READ, B_RAM_CALL, B_STACK, B_IFLAG, B_BRK,
    B_SH_OPS, B_PPU_NOW, B_PPU_VBLANK, B_SPRITE0, B_OAM, B_VRAM, B_CHR, B_MIRROR, B_APU, B_FRAME_EDGE,
    B_DMC, B_EXP_SOUND, B_BOARD_IRQ, B_FRAME_IRQ, B_NMI_TOGGLE, B_BOARD_EXTRA, B_COUNT
};

struct gen {
    gen(uint64_t seed, int region) : rng(seed), region(region) {}

    progen_rng rng;
    int region;
    board_info board;
    asm_labels labels;
    asm_section *a = nullptr;

    // The unit being emitted.
    unit_kind unit = UNIT_MAIN;
    uint8_t locked = 0;     // registers that hold a loop counter here
    uint8_t clobbered = 0;  // registers the unit has changed
    int depth = 0;          // loop nesting in the unit
    uint64_t mult = 1;      // passes of the loops around the point of emission
    uint64_t cost = 0;      // estimated cycles of the unit so far
    bool features[F_COUNT] = {};
    bool failed = false;    // a bank routine's loop ran out of branch reach

    // Per-seed choices.
    bool main_cli = true;        // interrupts enabled outside deliberate windows
    bool nmi_on = true;          // $2000 bit 7 in the usual control value
    uint8_t ctrl = 0x80;         // usual $2000
    uint8_t mask = 0x1E;         // usual $2001
    bool dmc_ack_4015 = true;    // the IRQ handler acknowledges DMC by rewriting $4015
    uint32_t weights[B_COUNT] = {};
    std::string flavour;

    std::vector<mem_range> data_ranges;  // RAM, mirrors, work RAM, ExRAM: any stored value is harmless
    std::vector<routine> leaves;         // register-only delay routines
    std::vector<routine> subs;           // subroutines of the fixed bank
    std::vector<routine> ram_routines;   // routines copied to RAM
    std::vector<ram_patch> ram_patches;
    std::vector<int> dec_helpers;        // "DEC counter / RTS", by main depth
    unsigned bank_slots = 6;             // routine entries per switchable 8 KB bank
    std::vector<std::vector<uint32_t>> bank_costs;  // estimated cycles by bank and entry
    int palette_label = -1, sprites_label = -1;
    std::vector<int> board_bytes;        // ROM bytes of the fixed bank the board's writes point at
    std::vector<uint16_t> rom_operands;  // absolute operands at $8000 and above, as emitted (some rolled back)
    uint8_t overflow_count = 0;          // sprites 1-n share a line, sprite 0 before them

    // ---- Emission ----
    void op(uint8_t opcode);
    void op(uint8_t opcode, uint16_t operand);
    void op_label(uint8_t opcode, int label);
    void op_label_byte(uint8_t opcode, int label, bool high);
    void note(const std::string &text) { a->note(text); }
    int label(const std::string &name = std::string()) { return labels.make(name); }
    void bind(int l) { a->bind(l); }
    void feature(feature f) { features[f] = true; }
    void add_cost(uint64_t c) { cost += c * mult; }

    // A register free for a scratch value here.
    bool free(uint8_t reg) const { return !(locked & reg); }
    // Stores `value` at `addr` through a free register (A, X or Y).
    void store_imm(uint16_t addr, uint8_t value);
    // The same at the address of a label.
    void store_imm_at(int label, uint8_t value);
    // Reads `addr` into A and counts `marker` when a bit of `mask` is set.
    void count_if(uint16_t addr, uint8_t mask, uint8_t marker);
    // A branch back to head; out of reach, an inverted branch over a JMP
    // (not in bank routines, which must run at any window).
    void close_loop(uint8_t branch, int head);
};

// ---- Data operations (progen_ops.cpp) ----
uint16_t read_address(gen &g);              // anywhere a read may go
void emit_read(gen &g, bool quiet);         // quiet: RAM and ROM only for absolute reads
void emit_memop(gen &g);                    // one random data operation
// One read, store or read-modify-write of CPU RAM or its mirrors (zero page
// or absolute): an access a quiet cycle may make. `keeps`: one that leaves
// A, X, Y, C and V as they are (a store, INC or DEC).
void emit_ram_op(gen &g, bool keeps);
void emit_reg_op(gen &g);                   // one register-only operation
// A data range for a store (`open`: where nothing answers); `wide` asks for
// 256 bytes or more, so an index of any value stays inside.
const mem_range &pick_range(gen &g, bool wide, bool open);
// An address in the range; `indexed` leaves room for an index up to 255.
uint16_t addr_in(gen &g, const mem_range &r, bool indexed);

// ---- Control flow (progen_flow.cpp) ----
// The reserved zero-page counter of a loop at the current depth.
uint8_t loop_counter(const gen &g);
void emit_statement(gen &g);                // a loop, an operation group or a call
void emit_reg_loop(gen &g, bool quiet);
void emit_ram_loop(gen &g);
void emit_call(gen &g);
void emit_brk(gen &g);
void emit_delay(gen &g, uint32_t cycles);  // exact, clobbering X (or Y when X is locked)

// ---- Routines (progen_routines.cpp) ----
void make_leaves(gen &g);
void make_subs(gen &g);
void make_dec_helpers(gen &g);
void make_bank_routine(gen &g);
void make_ram_routines(gen &g);

// ---- CPU blocks (progen_cpu.cpp) ----
void block_memops(gen &g);
void block_reg_loop(gen &g);
void block_ram_loop(gen &g);
void block_call(gen &g);
void block_ram_call(gen &g);
void block_stack(gen &g);
void block_iflag(gen &g);
void block_brk(gen &g);
void block_sh_ops(gen &g);
void block_bank_call(gen &g);
void block_bank_read(gen &g);

// ---- Picture (progen_ppu.cpp) ----
uint8_t random_ctrl(gen &g);
uint8_t random_mask(gen &g);
void block_ppu_now(gen &g);
void block_ppu_vblank(gen &g);
void block_sprite0(gen &g);
void block_oam(gen &g);
void block_vram(gen &g);
void block_nmi_toggle(gen &g);
void emit_ppu_init(gen &g);
// A delay (optional) and one or two picture register writes for a handler
// to make at whatever line its interrupt came.
void emit_handler_split(gen &g, bool delay);
// Counts the sprite-0 hit and overflow bits of a $2002 value in A.
void emit_mark_status(gen &g);
std::vector<uint8_t> make_chr(gen &g);
void make_tables(gen &g);  // palette and sprite tables in the fixed bank

// ---- Audio (progen_apu.cpp) ----
void block_apu(gen &g);
void block_frame_edge(gen &g);
void block_dmc(gen &g);
void block_frame_irq(gen &g);
void emit_apu_init(gen &g);

// ---- Boards (progen_board.cpp) ----
// The board has no clock of its own that counts CPU cycles, nor a watch of
// the CPU's register writes: on NTSC the picture unit may run behind (on
// MMC1 while the pattern fetches reach no PRG or work-RAM line).
bool board_lets_picture_lag(int number);
board_info board_make(progen_rng &rng, int number);
// Bytes of the fixed bank the board's register writes point at (bank
// numbers for boards with bus conflicts, MMC1's read-modify-write bytes).
void board_tables(gen &g);
std::vector<uint8_t> board_header(const board_info &b, int region);
const char *board_name(const board_info &b);
void board_init(gen &g);
// Shows 8 KB bank `bank` at the window (16 KB windows: `bank` even, with
// the next bank after it).
void board_select_prg(gen &g, const prg_window &w, unsigned bank);
void board_irq_ack(gen &g);   // in the IRQ handler; A, X and Y free
// A register of the board worth reading at $4020-$7FFF, or 0.
uint16_t board_read_address(gen &g);
// One CHR bank write (also used mid-frame).
void board_chr_write(gen &g);
void block_chr(gen &g);
void block_mirror(gen &g);
void block_exp_sound(gen &g);
void block_board_irq(gen &g);
void block_board_extra(gen &g);
