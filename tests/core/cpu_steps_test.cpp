// The public single-instruction tests of the NMOS 6502 (1,000 cases per
// opcode, flat 64 KB RAM, every bus cycle listed), run through the
// interpreter on the logging fake bus.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "runtime/core/cpu.h"
#include "runtime/core/cpu_cycle.h"
#include "runtime/core/interp.h"
#include "tests/core/cpu_fake_bus.h"

namespace {

struct ram_entry {
    uint16_t addr;
    uint8_t value;
};

struct regs {
    uint16_t pc;
    uint8_t s, a, x, y, p;
};

struct bus_cycle {
    uint16_t addr;
    uint8_t value;
    char dir;  // 'r' or 'w'
};

struct step_case {
    std::string name;
    regs init, fin;
    std::vector<ram_entry> init_ram, fin_ram;
    std::vector<bus_cycle> cycles;
};

std::string data_dir() {
    const char *env = std::getenv("CYC_CPU_STEPS_DIR");
    if (env && *env) return env;
    char dir[4096];
    std::snprintf(dir, sizeof dir, "%s/cpu-6502-steps", CYC_TESTROMS);
    return dir;
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// Binary layout: a 10-byte name, the initial and final state (PC big-endian,
// S, A, X, Y, P, a RAM entry count and entries of a big-endian address and a
// value), then a cycle count and entries of address, value and 'r'/'w'.
// Returns false on a truncated file.
bool parse(const std::vector<uint8_t> &b, std::vector<step_case> &out) {
    size_t i = 0;
    auto need = [&](size_t n) { return i + n <= b.size(); };
    auto state = [&](regs &r, std::vector<ram_entry> &ram) {
        if (!need(8)) return false;
        r.pc = (uint16_t)(b[i] << 8 | b[i + 1]);
        r.s = b[i + 2];
        r.a = b[i + 3];
        r.x = b[i + 4];
        r.y = b[i + 5];
        r.p = b[i + 6];
        size_t n = b[i + 7];
        i += 8;
        if (!need(3 * n)) return false;
        for (size_t k = 0; k < n; k++, i += 3) ram.push_back({(uint16_t)(b[i] << 8 | b[i + 1]), b[i + 2]});
        return true;
    };
    while (i < b.size()) {
        step_case c;
        if (!need(10)) return false;
        c.name.assign(reinterpret_cast<const char *>(&b[i]));
        i += 10;
        if (!state(c.init, c.init_ram) || !state(c.fin, c.fin_ram) || !need(1)) return false;
        size_t n = b[i++];
        if (!need(4 * n)) return false;
        for (size_t k = 0; k < n; k++, i += 4)
            c.cycles.push_back({(uint16_t)(b[i] << 8 | b[i + 1]), b[i + 2], (char)b[i + 3]});
        out.push_back(std::move(c));
    }
    return true;
}

// How an opcode's case is compared.
enum compare_kind {
    FULL,
    // ANE and LXA: the data follows one chip's unstable "magic" constant;
    // the 2A03 formulas here give a different A and X. Registers A, X and
    // P are left out; the read cycles still match byte for byte.
    UNSTABLE_IMM,
    // SHA, SHX, SHY, TAS: the stored value and the high byte of a
    // page-crossing store's address follow a different formula. The write
    // value and memory are left out; a non-crossing store's address is kept.
    UNSTABLE_STORE,
    // JAM: the data lists three cycles of one chip's halt; the 2A03 model
    // reads pc+1, then $FFFF, $FFFE, $FFFE and stays halted. Only the
    // fetch and the pc+1 read are shared.
    JAM_HALT,
    // NOP abs and NOP abs,X: the data leaves out the final data read (NOP
    // abs lists 3 cycles; NOP abs,X stops at the uncorrected address). The
    // 2A03 makes the mode's full read cycles: 4, and 5 when the index
    // crosses a page. The data's cycles must be a prefix of them.
    NOP_ABS,
};

compare_kind kind_of(int op) {
    switch (op) {
        case 0x8B:
        case 0xAB:
            return UNSTABLE_IMM;
        case 0x93:
        case 0x9F:
        case 0x9B:
        case 0x9C:
        case 0x9E:
            return UNSTABLE_STORE;
        case 0x0C: case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
            return NOP_ABS;
        case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
        case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
            return JAM_HALT;
        default:
            return FULL;
    }
}

// Opcodes that use decimal arithmetic on an NMOS 6502 with D set; the 2A03
// has none, so those cases are skipped.
bool decimal_sensitive(int op) {
    static const uint8_t ops[] = {0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D, 0xE1, 0xE5, 0xE9,
                                  0xEB, 0xED, 0xF1, 0xF5, 0xF9, 0xFD, 0x63, 0x67, 0x6F, 0x73, 0x77,
                                  0x7B, 0x7F, 0xE3, 0xE7, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF, 0x6B};
    for (uint8_t o : ops)
        if (o == op) return true;
    return false;
}

std::string hex(unsigned v, int w) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", w, v);
    return buf;
}

// Runs one case; returns an empty string when it agrees, else what differs.
std::string run_case(const step_case &c, compare_kind kind) {
    fake_reset();
    cpu = cpu_state{};
    cpu.pc = c.init.pc;
    cpu.s = c.init.s;
    cpu.a = c.init.a;
    cpu.x = c.init.x;
    cpu.y = c.init.y;
    cpu_set_p(c.init.p);
    for (const ram_entry &e : c.init_ram) fake_mem[e.addr] = e.value;

    cpu_interp_step();

    std::string err;
    auto diff = [&](const char *what, unsigned got, unsigned want, int w) {
        if (got != want) err += std::string(" ") + what + "=" + hex(got, w) + " want " + hex(want, w);
    };
    diff("pc", cpu.pc, c.fin.pc, 4);
    diff("s", cpu.s, c.fin.s, 2);
    diff("y", cpu.y, c.fin.y, 2);
    if (kind != UNSTABLE_IMM) {
        diff("a", cpu.a, c.fin.a, 2);
        diff("x", cpu.x, c.fin.x, 2);
        diff("p", cpu_get_p(false) & 0xCF, c.fin.p & 0xCF, 2);
    }
    if (kind != UNSTABLE_STORE)
        for (const ram_entry &e : c.fin_ram) diff(("mem" + hex(e.addr, 4)).c_str(), fake_mem[e.addr], e.value, 2);

    size_t want_n = c.cycles.size();
    size_t got_n = (size_t)fake_log_len;
    if (kind == JAM_HALT) {
        want_n = 2;
        if (!cpu.jammed) err += " not jammed";
        static const uint16_t halt[] = {0xFFFF, 0xFFFE, 0xFFFE};
        if (got_n != 5) err += " jam cycles=" + std::to_string(got_n);
        else
            for (int k = 0; k < 3; k++) diff("jam read", fake_log[2 + k].addr, halt[k], 4);
        got_n = got_n < 2 ? got_n : 2;
    }
    if (kind == NOP_ABS) {
        // The effective address is the data read's; the mode's last cycle
        // reads it, after the uncorrected read when the index crossed.
        uint16_t base = (uint16_t)(c.cycles[2].value << 8 | c.cycles[1].value);
        uint16_t e = (uint16_t)(base + (c.cycles[0].value == 0x0C ? 0 : cpu.x));
        size_t full = c.cycles[0].value == 0x0C ? 4 : ((base & 0xFF00) == (e & 0xFF00) ? 4 : 5);
        if (got_n != full) err += " cycles=" + std::to_string(got_n) + " want " + std::to_string(full);
        else diff("data read", fake_log[full - 1].addr, e, 4);
        got_n = got_n < want_n ? got_n : want_n;
    }
    if (got_n != want_n) err += " cycles=" + std::to_string(got_n) + " want " + std::to_string(want_n);
    for (size_t k = 0; k < want_n && k < got_n; k++) {
        const bus_cycle &w = c.cycles[k];
        const fake_cycle &g = fake_log[k];
        char gdir = g.kind == HW_WRITE ? 'w' : g.kind == HW_IDLE ? '-' : 'r';
        std::string at = " cycle" + std::to_string(k + 1) + ":";
        if (gdir != w.dir) {
            err += at + "dir " + gdir + " want " + w.dir;
            continue;
        }
        bool formula_write = kind == UNSTABLE_STORE && w.dir == 'w';
        bool crossed = k > 0 && c.cycles[k - 1].addr != w.addr;
        if (!(formula_write && crossed) && g.addr != w.addr) err += at + "addr " + hex(g.addr, 4) + " want " + hex(w.addr, 4);
        if (!formula_write && g.value != w.value) err += at + "value " + hex(g.value, 2) + " want " + hex(w.value, 2);
    }

    // Leave memory clean for the next case.
    for (const ram_entry &e : c.init_ram) fake_mem[e.addr] = 0;
    for (const ram_entry &e : c.fin_ram) fake_mem[e.addr] = 0;
    for (int k = 0; k < fake_log_len; k++) fake_mem[fake_log[k].addr] = 0;
    return err;
}

class CpuSteps : public ::testing::TestWithParam<int> {};

TEST_P(CpuSteps, MatchesPublicData) {
    const int op = GetParam();
    std::string lower = hex((unsigned)op, 2);
    for (char &ch : lower) ch = (char)std::tolower((unsigned char)ch);
    std::vector<uint8_t> bytes = read_file(data_dir() + "/" + lower + ".bin");
    ASSERT_FALSE(bytes.empty()) << "no step data for opcode " << lower << " in " << data_dir()
                                << " (set CYC_CPU_STEPS_DIR)";
    std::vector<step_case> cases;
    ASSERT_TRUE(parse(bytes, cases)) << "truncated file for opcode " << lower;
    ASSERT_FALSE(cases.empty());

    const compare_kind kind = kind_of(op);
    const bool skip_decimal = decimal_sensitive(op);
    int run = 0, failed = 0;
    for (const step_case &c : cases) {
        if (skip_decimal && (c.init.p & 0x08)) continue;
        run++;
        std::string err = run_case(c, kind);
        if (!err.empty() && ++failed <= 5) ADD_FAILURE() << "case \"" << c.name << "\":" << err;
    }
    EXPECT_EQ(failed, 0) << "of " << run << " cases";
    EXPECT_GT(run, 0);
}

std::string op_name(const ::testing::TestParamInfo<int> &info) { return "op" + hex((unsigned)info.param, 2); }

INSTANTIATE_TEST_SUITE_P(AllOpcodes, CpuSteps, ::testing::Range(0, 256), op_name);

}  // namespace
