// A small in-memory 6502 assembler: sections of bytes at a CPU address,
// labels shared between sections, fixups resolved once every label is
// bound, and a listing of what was emitted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum asm_mode : uint8_t { AM_IMP, AM_ACC, AM_IMM, AM_ZP, AM_ZPX, AM_ZPY, AM_ABS, AM_ABX, AM_ABY, AM_IZX, AM_IZY, AM_IND, AM_REL };

// What an instruction does with memory.
enum asm_kind : uint8_t { AK_NONE, AK_READ, AK_STORE, AK_RMW };

// Registers, as bits.
enum : uint8_t { REG_A = 1, REG_X = 2, REG_Y = 4, REG_S = 8 };

struct asm_op {
    char name[4];
    uint8_t mode;
};
extern const asm_op ASM_OPS[256];

int asm_length(uint8_t opcode);
asm_kind asm_kind_of(uint8_t opcode);
// The registers the instruction changes (flags aside).
uint8_t asm_writes(uint8_t opcode);
// Cycles without page crossings and with branches not taken.
int asm_cycles(uint8_t opcode);
// True for the twelve opcodes that halt the 6502.
bool asm_is_jam(uint8_t opcode);
// Every opcode of a mnemonic in a mode, the official one first.
std::vector<uint8_t> asm_opcodes(const char *name, asm_mode mode);

class asm_labels {
public:
    int make(const std::string &name = std::string());
    void bind(int id, uint16_t addr);
    void unbind(int id);
    bool bound(int id) const { return addr_[size_t(id)] >= 0; }
    uint16_t addr(int id) const;
    const std::string &name(int id) const { return name_[size_t(id)]; }

private:
    std::vector<int32_t> addr_;
    std::vector<std::string> name_;
};

class asm_section {
public:
    asm_section(asm_labels &labels, std::string title, uint16_t origin, uint32_t capacity);

    uint16_t origin() const { return origin_; }
    uint16_t pc() const { return uint16_t(origin_ + bytes_.size()); }
    uint32_t used() const { return uint32_t(bytes_.size()); }
    bool overflowed() const { return bytes_.size() > capacity_; }
    asm_labels &labels() { return labels_; }

    void bind(int label);
    // A new label bound here.
    int here(const std::string &name = std::string());

    void ins(uint8_t opcode);
    void ins(uint8_t opcode, uint16_t operand);
    // A branch to the label, or an absolute operand naming it.
    void ins_label(uint8_t opcode, int label);
    // An immediate operand: the label's low or high byte.
    void ins_label_byte(uint8_t opcode, int label, bool high);
    // Raw bytes, listed as a count unless `list` is set.
    void data(const uint8_t *p, size_t n, const std::string &what, bool list = false);
    void note(const std::string &text);
    // Fills with `fill` up to the address.
    void pad_to(uint16_t addr, uint8_t fill);

    struct mark_t {
        size_t bytes, entries, fixups, binds;
    };
    mark_t mark() const { return {bytes_.size(), entries_.size(), fixups_.size(), binds_.size()}; }
    void rollback(const mark_t &m);

    // Writes every fixup; false (with the reason) for an unbound label or a
    // branch out of reach.
    bool resolve(std::string *why);
    const std::vector<uint8_t> &bytes() const { return bytes_; }
    std::string listing() const;

private:
    enum entry_kind : uint8_t { E_INS, E_LABEL, E_DATA, E_NOTE };
    enum fix_kind : uint8_t { F_REL, F_ABS, F_LO, F_HI };
    struct entry {
        entry_kind kind;
        uint8_t fix;      // for E_INS with a label operand
        bool list;        // E_DATA: list the bytes
        uint32_t offset;  // into bytes_
        uint32_t length;
        int label;        // -1 none
        std::string text;
    };
    struct fixup {
        fix_kind kind;
        uint32_t offset;
        int label;
    };
    std::string format(const entry &e) const;

    asm_labels &labels_;
    std::string title_;
    uint16_t origin_;
    uint32_t capacity_;
    std::vector<uint8_t> bytes_;
    std::vector<entry> entries_;
    std::vector<fixup> fixups_;
    std::vector<int> binds_;
};
