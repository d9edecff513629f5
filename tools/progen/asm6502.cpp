/*
 * Holds a table of the 256 opcodes (name and addressing mode) and the facts derived from it, then
 * a small assembler built on that table. A section appends instructions and data to its own byte
 * buffer and records an entry for each, so that it can print a listing later. An instruction aimed
 * at a label writes zero placeholders and a fixup, and `resolve` patches them once every label is
 * bound, so labels may be used before they are bound. A mark lets a caller roll a section back:
 * bytes, entries, fixups and the label bindings made after the mark are all undone together.
 */
#include "tools/progen/asm6502.h"

#include <cstdio>
#include <cstring>

// One- and two-letter aliases that keep the opcode table to a row of eight per line; they are
// undefined right after it.
#define I AM_IMP
#define C AM_ACC
#define M AM_IMM
#define Z AM_ZP
#define ZX AM_ZPX
#define ZY AM_ZPY
#define A AM_ABS
#define AX AM_ABX
#define AY AM_ABY
#define NX AM_IZX
#define NY AM_IZY
#define N AM_IND
#define R AM_REL

// The 2A03's 256 opcodes, unofficial ones by their usual names.
const asm_op ASM_OPS[256] = {
    {"BRK", I}, {"ORA", NX}, {"JAM", I}, {"SLO", NX}, {"NOP", Z}, {"ORA", Z}, {"ASL", Z}, {"SLO", Z},
    {"PHP", I}, {"ORA", M}, {"ASL", C}, {"ANC", M}, {"NOP", A}, {"ORA", A}, {"ASL", A}, {"SLO", A},
    {"BPL", R}, {"ORA", NY}, {"JAM", I}, {"SLO", NY}, {"NOP", ZX}, {"ORA", ZX}, {"ASL", ZX}, {"SLO", ZX},
    {"CLC", I}, {"ORA", AY}, {"NOP", I}, {"SLO", AY}, {"NOP", AX}, {"ORA", AX}, {"ASL", AX}, {"SLO", AX},
    {"JSR", A}, {"AND", NX}, {"JAM", I}, {"RLA", NX}, {"BIT", Z}, {"AND", Z}, {"ROL", Z}, {"RLA", Z},
    {"PLP", I}, {"AND", M}, {"ROL", C}, {"ANC", M}, {"BIT", A}, {"AND", A}, {"ROL", A}, {"RLA", A},
    {"BMI", R}, {"AND", NY}, {"JAM", I}, {"RLA", NY}, {"NOP", ZX}, {"AND", ZX}, {"ROL", ZX}, {"RLA", ZX},
    {"SEC", I}, {"AND", AY}, {"NOP", I}, {"RLA", AY}, {"NOP", AX}, {"AND", AX}, {"ROL", AX}, {"RLA", AX},
    {"RTI", I}, {"EOR", NX}, {"JAM", I}, {"SRE", NX}, {"NOP", Z}, {"EOR", Z}, {"LSR", Z}, {"SRE", Z},
    {"PHA", I}, {"EOR", M}, {"LSR", C}, {"ALR", M}, {"JMP", A}, {"EOR", A}, {"LSR", A}, {"SRE", A},
    {"BVC", R}, {"EOR", NY}, {"JAM", I}, {"SRE", NY}, {"NOP", ZX}, {"EOR", ZX}, {"LSR", ZX}, {"SRE", ZX},
    {"CLI", I}, {"EOR", AY}, {"NOP", I}, {"SRE", AY}, {"NOP", AX}, {"EOR", AX}, {"LSR", AX}, {"SRE", AX},
    {"RTS", I}, {"ADC", NX}, {"JAM", I}, {"RRA", NX}, {"NOP", Z}, {"ADC", Z}, {"ROR", Z}, {"RRA", Z},
    {"PLA", I}, {"ADC", M}, {"ROR", C}, {"ARR", M}, {"JMP", N}, {"ADC", A}, {"ROR", A}, {"RRA", A},
    {"BVS", R}, {"ADC", NY}, {"JAM", I}, {"RRA", NY}, {"NOP", ZX}, {"ADC", ZX}, {"ROR", ZX}, {"RRA", ZX},
    {"SEI", I}, {"ADC", AY}, {"NOP", I}, {"RRA", AY}, {"NOP", AX}, {"ADC", AX}, {"ROR", AX}, {"RRA", AX},
    {"NOP", M}, {"STA", NX}, {"NOP", M}, {"SAX", NX}, {"STY", Z}, {"STA", Z}, {"STX", Z}, {"SAX", Z},
    {"DEY", I}, {"NOP", M}, {"TXA", I}, {"ANE", M}, {"STY", A}, {"STA", A}, {"STX", A}, {"SAX", A},
    {"BCC", R}, {"STA", NY}, {"JAM", I}, {"SHA", NY}, {"STY", ZX}, {"STA", ZX}, {"STX", ZY}, {"SAX", ZY},
    {"TYA", I}, {"STA", AY}, {"TXS", I}, {"TAS", AY}, {"SHY", AX}, {"STA", AX}, {"SHX", AY}, {"SHA", AY},
    {"LDY", M}, {"LDA", NX}, {"LDX", M}, {"LAX", NX}, {"LDY", Z}, {"LDA", Z}, {"LDX", Z}, {"LAX", Z},
    {"TAY", I}, {"LDA", M}, {"TAX", I}, {"LXA", M}, {"LDY", A}, {"LDA", A}, {"LDX", A}, {"LAX", A},
    {"BCS", R}, {"LDA", NY}, {"JAM", I}, {"LAX", NY}, {"LDY", ZX}, {"LDA", ZX}, {"LDX", ZY}, {"LAX", ZY},
    {"CLV", I}, {"LDA", AY}, {"TSX", I}, {"LAS", AY}, {"LDY", AX}, {"LDA", AX}, {"LDX", AY}, {"LAX", AY},
    {"CPY", M}, {"CMP", NX}, {"NOP", M}, {"DCP", NX}, {"CPY", Z}, {"CMP", Z}, {"DEC", Z}, {"DCP", Z},
    {"INY", I}, {"CMP", M}, {"DEX", I}, {"SBX", M}, {"CPY", A}, {"CMP", A}, {"DEC", A}, {"DCP", A},
    {"BNE", R}, {"CMP", NY}, {"JAM", I}, {"DCP", NY}, {"NOP", ZX}, {"CMP", ZX}, {"DEC", ZX}, {"DCP", ZX},
    {"CLD", I}, {"CMP", AY}, {"NOP", I}, {"DCP", AY}, {"NOP", AX}, {"CMP", AX}, {"DEC", AX}, {"DCP", AX},
    {"CPX", M}, {"SBC", NX}, {"NOP", M}, {"ISC", NX}, {"CPX", Z}, {"SBC", Z}, {"INC", Z}, {"ISC", Z},
    {"INX", I}, {"SBC", M}, {"NOP", I}, {"SBC", M}, {"CPX", A}, {"SBC", A}, {"INC", A}, {"ISC", A},
    {"BEQ", R}, {"SBC", NY}, {"JAM", I}, {"ISC", NY}, {"NOP", ZX}, {"SBC", ZX}, {"INC", ZX}, {"ISC", ZX},
    {"SED", I}, {"SBC", AY}, {"NOP", I}, {"ISC", AY}, {"NOP", AX}, {"SBC", AX}, {"INC", AX}, {"ISC", AX},
};

#undef I
#undef C
#undef M
#undef Z
#undef ZX
#undef ZY
#undef A
#undef AX
#undef AY
#undef NX
#undef NY
#undef N
#undef R

// `names` must end with a null pointer; the opcode's table name is compared with each entry in
// turn.
static bool named(uint8_t opcode, const char *const *names) {
    for (; *names; ++names)
        if (std::strcmp(ASM_OPS[opcode].name, *names) == 0) return true;
    return false;
}

// Example: 0x6C (JMP indirect) is 3 bytes, and 0x10 (BPL, relative) is 2. The default covers
// immediate, zero page (plain and indexed), both indirect-indexed forms and relative.
int asm_length(uint8_t opcode) {
    switch (ASM_OPS[opcode].mode) {
    case AM_IMP:
    case AM_ACC:
        return 1;
    case AM_ABS:
    case AM_ABX:
    case AM_ABY:
    case AM_IND:
        return 3;
    default:
        return 2;
    }
}

// The addressing-mode test comes first, so accumulator shifts such as 0x0A (ASL A) are AK_NONE
// rather than AK_RMW. Every other opcode with a memory operand that is not a store, a
// read-modify-write, JSR or JMP absolute counts as a read. That includes BIT, the compares and the
// unofficial NOPs with operands, such as 0x04 (NOP zero page).
static asm_kind kind_by_name(uint8_t opcode) {
    static const char *const stores[] = {"STA", "STX", "STY", "SAX", "SHA", "SHX", "SHY", "TAS", nullptr};
    static const char *const rmw[] = {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "SLO", "RLA",
                                      "SRE", "RRA", "DCP", "ISC", nullptr};
    const uint8_t mode = ASM_OPS[opcode].mode;
    if (mode == AM_IMP || mode == AM_ACC || mode == AM_IMM || mode == AM_REL || mode == AM_IND) return AK_NONE;
    if (named(opcode, stores)) return AK_STORE;
    if (named(opcode, rmw)) return AK_RMW;
    if (opcode == 0x20 || opcode == 0x4C) return AK_NONE;  // JSR, JMP
    return AK_READ;
}

// Gives a mask of the registers an opcode may change; flags are not tracked. LAX, LXA and LAS set
// bits for more than one register. ASL, LSR, ROL and ROR write A only in accumulator mode, so 0x0A
// gives REG_A and 0x06 gives 0. Stack operations, JSR, RTS, RTI and BRK set REG_S.
static uint8_t writes_by_name(uint8_t opcode) {
    static const char *const a[] = {"LDA", "TXA", "TYA", "PLA", "ORA", "AND", "EOR", "ADC", "SBC", "SLO",
                                    "RLA", "SRE", "RRA", "ISC", "ANC", "ALR", "ARR", "LAX", "ANE", "LXA",
                                    "LAS", nullptr};
    static const char *const x[] = {"LDX", "TAX", "TSX", "INX", "DEX", "LAX", "SBX", "LXA", "LAS", nullptr};
    static const char *const y[] = {"LDY", "TAY", "INY", "DEY", nullptr};
    static const char *const s[] = {"TXS", "TAS", "LAS", "PHA", "PHP", "PLA", "PLP", "JSR", "RTS",
                                    "RTI", "BRK", nullptr};
    static const char *const shifts[] = {"ASL", "LSR", "ROL", "ROR", nullptr};
    uint8_t w = 0;
    if (named(opcode, a) || (ASM_OPS[opcode].mode == AM_ACC && named(opcode, shifts))) w |= REG_A;
    if (named(opcode, x)) w |= REG_X;
    if (named(opcode, y)) w |= REG_Y;
    if (named(opcode, s)) w |= REG_S;
    return w;
}

// The name lookups above, once for all 256 opcodes.
namespace {
// The two tables are filled once by the constructor, on the first call to `facts()`. A
// function-local static is initialized exactly once even under concurrent first calls, so every
// later call is only an array lookup.
struct op_facts {
    asm_kind kind[256];
    uint8_t writes[256];
    op_facts() {
        for (int i = 0; i < 256; i++) {
            kind[i] = kind_by_name(uint8_t(i));
            writes[i] = writes_by_name(uint8_t(i));
        }
    }
};
const op_facts &facts() {
    static const op_facts f;
    return f;
}
}  // namespace

asm_kind asm_kind_of(uint8_t opcode) { return facts().kind[opcode]; }
uint8_t asm_writes(uint8_t opcode) { return facts().writes[opcode]; }

// Gives base cycle counts: nothing here adds a cycle for a page crossing or a taken branch.
// Opcodes with fixed timings are listed first, and the rest follow from mode and kind. For
// example, 0xDE (DEC abs,X) is RMW in AM_ABX and gives 7, 0x9D (STA abs,X) gives 5, and 0xBD (LDA
// abs,X) gives 4. Implied, immediate and relative opcodes fall to the default of 2.
int asm_cycles(uint8_t opcode) {
    switch (opcode) {
    case 0x00: return 7;
    case 0x08: case 0x48: return 3;
    case 0x28: case 0x68: return 4;
    case 0x20: case 0x40: case 0x60: return 6;
    case 0x4C: return 3;
    case 0x6C: return 5;
    default: break;
    }
    const asm_kind k = asm_kind_of(opcode);
    switch (ASM_OPS[opcode].mode) {
    case AM_ZP: return k == AK_RMW ? 5 : 3;
    case AM_ZPX:
    case AM_ZPY: return k == AK_RMW ? 6 : 4;
    case AM_ABS: return k == AK_RMW ? 6 : 4;
    case AM_ABX:
    case AM_ABY: return k == AK_RMW ? 7 : k == AK_STORE ? 5 : 4;
    case AM_IZX: return k == AK_RMW ? 8 : 6;
    case AM_IZY: return k == AK_RMW ? 8 : k == AK_STORE ? 6 : 5;
    default: return 2;
    }
}

// In the table this matches twelve opcodes: 0x02, 0x12 and so on down the 2 column, except 0x82,
// 0xA2, 0xC2 and 0xE2.
bool asm_is_jam(uint8_t opcode) { return std::strcmp(ASM_OPS[opcode].name, "JAM") == 0; }

// The result is in ascending opcode order, then the swap moves an official form to the front. For
// NOP implied the matches are 1A 3A 5A 7A DA EA FA, and EA trades places with 1A. For SBC
// immediate, E9 already comes before EB. The result is empty when no opcode has this name and
// mode.
std::vector<uint8_t> asm_opcodes(const char *name, asm_mode mode) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 256; i++) {
        if (ASM_OPS[i].mode == mode && std::strcmp(ASM_OPS[i].name, name) == 0) out.push_back(uint8_t(i));
    }
    // The official forms of NOP (EA) and SBC #imm (E9) first.
    for (size_t i = 1; i < out.size(); i++) {
        if (out[i] == 0xEA || out[i] == 0xE9) std::swap(out[0], out[i]);
    }
    return out;
}

// ---- Labels ----

int asm_labels::make(const std::string &name) {
    // A new label starts unbound (-1). Its id is its index, and a label with an empty name is
    // called "L" plus that id, so the third one made is "L2".
    addr_.push_back(-1);
    name_.push_back(name.empty() ? "L" + std::to_string(addr_.size() - 1) : name);
    return int(addr_.size() - 1);
}

void asm_labels::bind(int id, uint16_t addr) { addr_[size_t(id)] = addr; }
void asm_labels::unbind(int id) { addr_[size_t(id)] = -1; }
uint16_t asm_labels::addr(int id) const { return uint16_t(addr_[size_t(id)]); }

// ---- Sections ----

asm_section::asm_section(asm_labels &labels, std::string title, uint16_t origin, uint32_t capacity)
    : labels_(labels), title_(std::move(title)), origin_(origin), capacity_(capacity) {}

// Records the binding in `binds_` so that `rollback` can undo it, and adds an entry so the listing
// prints the label at this point.
void asm_section::bind(int label) {
    labels_.bind(label, pc());
    binds_.push_back(label);
    entries_.push_back({E_LABEL, 0, false, uint32_t(bytes_.size()), 0, label, {}});
}

int asm_section::here(const std::string &name) {
    const int l = labels_.make(name);
    bind(l);
    return l;
}

void asm_section::ins(uint8_t opcode) { ins(opcode, 0); }

// Operand bytes are stored low byte first. For a 2-byte opcode only the low byte of `operand` is
// kept, and for a 1-byte opcode the operand is dropped.
void asm_section::ins(uint8_t opcode, uint16_t operand) {
    const int len = asm_length(opcode);
    entries_.push_back({E_INS, 0, false, uint32_t(bytes_.size()), uint32_t(len), -1, {}});
    bytes_.push_back(opcode);
    if (len >= 2) bytes_.push_back(uint8_t(operand));
    if (len == 3) bytes_.push_back(uint8_t(operand >> 8));
}

// Writes the opcode followed by zero bytes, to be filled in by `resolve`. The fixup points at the
// byte after the opcode: a signed offset for a branch, a 16-bit address for anything else.
void asm_section::ins_label(uint8_t opcode, int label) {
    const bool rel = ASM_OPS[opcode].mode == AM_REL;
    const int len = asm_length(opcode);
    entries_.push_back({E_INS, uint8_t(rel ? F_REL : F_ABS), false, uint32_t(bytes_.size()), uint32_t(len), label, {}});
    fixups_.push_back({rel ? F_REL : F_ABS, uint32_t(bytes_.size() + 1), label});
    bytes_.push_back(opcode);
    for (int i = 1; i < len; i++) bytes_.push_back(0);
}

// The opcode is taken as two bytes long whatever its mode, as in LDA #imm. Its one operand byte
// later receives the low or high byte of the label's address, and the listing shows it as #< or
// #>.
void asm_section::ins_label_byte(uint8_t opcode, int label, bool high) {
    entries_.push_back({E_INS, uint8_t(high ? F_HI : F_LO), false, uint32_t(bytes_.size()), 2, label, {}});
    fixups_.push_back({high ? F_HI : F_LO, uint32_t(bytes_.size() + 1), label});
    bytes_.push_back(opcode);
    bytes_.push_back(0);
}

// When `list` is false the listing gives this block one summary line with its size and `what`;
// otherwise it prints every byte.
void asm_section::data(const uint8_t *p, size_t n, const std::string &what, bool list) {
    entries_.push_back({E_DATA, 0, list, uint32_t(bytes_.size()), uint32_t(n), -1, what});
    bytes_.insert(bytes_.end(), p, p + n);
}

void asm_section::note(const std::string &text) {
    entries_.push_back({E_NOTE, 0, false, uint32_t(bytes_.size()), 0, -1, text});
}

// `addr` is a CPU address, made relative to the origin. Example: with origin $C000 and 0x10 bytes
// written, pad_to($C100, 0xFF) adds 0xF0 fill bytes as one unlisted entry. An address at or behind
// the current end adds nothing.
void asm_section::pad_to(uint16_t addr, uint8_t fill) {
    const uint32_t end = uint32_t(addr - origin_);
    if (end <= bytes_.size()) return;
    std::vector<uint8_t> pad(end - bytes_.size(), fill);
    data(pad.data(), pad.size(), "fill");
}

// Labels bound after the mark are unbound again. Labels made after it keep their ids and names in
// the shared label set, but they no longer have an address.
void asm_section::rollback(const mark_t &m) {
    for (size_t i = m.binds; i < binds_.size(); i++) labels_.unbind(binds_[i]);
    binds_.resize(m.binds);
    bytes_.resize(m.bytes);
    entries_.resize(m.entries);
    fixups_.resize(m.fixups);
}

// Stops at the first label that is unbound or out of reach and fills `why` with the reason. Fixups
// before that one stay patched.
bool asm_section::resolve(std::string *why) {
    for (const fixup &f : fixups_) {
        if (!labels_.bound(f.label)) {
            if (why) *why = title_ + ": label " + labels_.name(f.label) + " is not bound";
            return false;
        }
        const uint16_t target = labels_.addr(f.label);
        switch (f.kind) {
        case F_REL: {
            // The branch offset counts from the address after the 2-byte branch. Example: origin
            // $8000 with the branch opcode at offset 0x10 puts the operand at 0x11, so `from` is
            // $8012. A target of $8000 then gives d = -18, stored as 0xEE.
            const int from = int(origin_) + int(f.offset) + 1;
            const int d = int(target) - from;
            if (d < -128 || d > 127) {
                if (why) *why = title_ + ": branch to " + labels_.name(f.label) + " out of reach";
                return false;
            }
            bytes_[f.offset] = uint8_t(d);
            break;
        }
        case F_ABS:
            bytes_[f.offset] = uint8_t(target);
            bytes_[f.offset + 1] = uint8_t(target >> 8);
            break;
        case F_LO:
            bytes_[f.offset] = uint8_t(target);
            break;
        case F_HI:
            bytes_[f.offset] = uint8_t(target >> 8);
            break;
        }
    }
    return true;
}

// An operand with a fixup is printed as its label name; otherwise the raw bytes are printed as
// hex. A branch shows its target, not its offset: a branch at $8010 with operand 0xEE prints
// $8000.
std::string asm_section::format(const entry &e) const {
    const uint8_t opcode = bytes_[e.offset];
    const asm_op &op = ASM_OPS[opcode];
    std::string text = op.name;
    if (op.mode == AM_IMP) return text;
    if (op.mode == AM_ACC) return text + " A";
    char buf[32];
    std::string arg;
    if (e.label >= 0) {
        arg = labels_.name(e.label);
        if (e.fix == F_LO) return text + " #<" + arg;
        if (e.fix == F_HI) return text + " #>" + arg;
    } else {
        const unsigned v = e.length == 3 ? unsigned(bytes_[e.offset + 1] | bytes_[e.offset + 2] << 8)
                                         : unsigned(bytes_[e.offset + 1]);
        std::snprintf(buf, sizeof buf, e.length == 3 ? "$%04X" : "$%02X", v);
        arg = buf;
        if (op.mode == AM_REL) {
            const int d = int8_t(bytes_[e.offset + 1]);
            std::snprintf(buf, sizeof buf, "$%04X", unsigned(origin_ + e.offset + 2 + d) & 0xFFFF);
            arg = buf;
        }
    }
    switch (op.mode) {
    case AM_IMM: return text + " #" + arg;
    case AM_ZPX:
    case AM_ABX: return text + " " + arg + ",X";
    case AM_ZPY:
    case AM_ABY: return text + " " + arg + ",Y";
    case AM_IZX: return text + " (" + arg + ",X)";
    case AM_IZY: return text + " (" + arg + "),Y";
    case AM_IND: return text + " (" + arg + ")";
    default: return text + " " + arg;
    }
}

// Lists the entries in the order they were added. An instruction line shows its address, up to
// three bytes padded to three columns, and its text. Listed data goes in rows of 16 `.byte`
// values. The bytes shown are the ones present at the time of the call, so branch and label
// operands read as zero until `resolve` has run.
std::string asm_section::listing() const {
    std::string out = "; " + title_ + "\n";
    char buf[64];
    for (const entry &e : entries_) {
        const unsigned addr = unsigned(origin_ + e.offset) & 0xFFFF;
        switch (e.kind) {
        case E_LABEL:
            out += labels_.name(e.label) + ":\n";
            break;
        case E_NOTE:
            out += "      ; " + e.text + "\n";
            break;
        case E_DATA:
            if (!e.list) {
                std::snprintf(buf, sizeof buf, "%04X  ; %u bytes: ", addr, unsigned(e.length));
                out += buf + e.text + "\n";
                break;
            }
            for (uint32_t i = 0; i < e.length; i += 16) {
                std::snprintf(buf, sizeof buf, "%04X  .byte", (addr + i) & 0xFFFF);
                out += buf;
                for (uint32_t j = i; j < e.length && j < i + 16; j++) {
                    std::snprintf(buf, sizeof buf, "%s$%02X", j == i ? " " : ",", bytes_[e.offset + j]);
                    out += buf;
                }
                out += "\n";
            }
            break;
        case E_INS: {
            std::snprintf(buf, sizeof buf, "%04X  ", addr);
            std::string line = buf;
            for (uint32_t i = 0; i < 3; i++) {
                if (i < e.length) {
                    std::snprintf(buf, sizeof buf, "%02X ", bytes_[e.offset + i]);
                    line += buf;
                } else {
                    line += "   ";
                }
            }
            out += line + " " + format(e) + "\n";
            break;
        }
        }
    }
    return out;
}
