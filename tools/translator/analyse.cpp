#include "tools/translator/analyse.h"

#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "runtime/cart/cart.h"
#include "tools/translator/emit.h"
#include "tools/translator/opcodes.h"

bool trans_board_banks_low(int mapper) {
    switch (mapper) {
    case 5: case 16: case 31: case 34: case 41: case 79: case 80: case 82: case 86:
    case 113: case 140: case 146: case 207: case 552:
        return true;
    default:
        return false;
    }
}

trans_board_prg trans_board_prg_of(int mapper) {
    switch (mapper) {
    case 1: case 155:  // MMC1: 16 KB at $8000 or $C000, or 32 KB
        return {4, true};
    case 2: case 10: case 16: case 68: case 71:  // 16 KB at $8000, the last 16 KB at $C000
        return {4, false};
    case 7: case 11: case 34: case 38: case 66: case 79: case 86: case 113: case 140:  // 32 KB at once
        return {8, true};
    default:  // 8 KB or finer, or nothing switched; $E000-$FFFF holds the last 8 KB
        return {2, false};
    }
}

namespace {

struct work {
    int banks;
    int unit;  // slots switched together (trans_board_prg)
    std::map<std::pair<int, int>, trans_pair> pairs;
    std::vector<std::pair<std::pair<int, int>, uint16_t>> todo;
    trans_analysis *result;
    int power_on_bank[8];  // -1 where the slot does not map PRG ROM

    void seed(int bank, int slot, uint16_t addr) {
        if (addr < 0x8000 || ((addr >> 12) & 7) != slot) return;
        if (bank < 0 || bank >= (int)(hw_cart.prg_pages)) return;
        if (bank >= banks) {
            result->beyond_table += 1;
            return;
        }
        todo.push_back({{bank, slot}, addr});
    }
    // The bank that sits in slot `to` while `bank` sits in slot `from`:
    // the bank power-on maps there when `bank` is the one power-on maps in
    // `from`; else, inside one switch unit of the board, the neighbouring
    // bank. Otherwise the power-on bank stands as the guess. A guess is only
    // ever entered where the lookup finds that very bank in that slot, so a
    // wrong one costs code size, never exactness.
    int bank_beside(int bank, int from, int to) const {
        if (bank == power_on_bank[from]) return power_on_bank[to];
        if (from / unit == to / unit) return bank + to - from;
        return power_on_bank[to];
    }
    // A transfer from the pair (bank, slot) to addr.
    void follow(int bank, int slot, uint16_t addr) {
        if (addr < 0x8000) return;
        const int s = (addr >> 12) & 7;
        if (s == slot) seed(bank, slot, addr);
        else {
            const int b = bank_beside(bank, slot, s);
            if (b >= 0) seed(b, s, addr);
        }
    }
    // The bytes of a bank, or null past the PRG ROM.
    const uint8_t *bank_bytes(int bank) const {
        return bank >= 0 && bank < (int)hw_cart.prg_pages ? hw_cart.prg_data + (size_t)bank * 4096 : nullptr;
    }
    // Whether the routine a JSR from (bank, slot) calls at addr comes back
    // to the byte after the JSR. A routine that pulls more than it pushed
    // before it returns takes the return address itself, usually to read
    // data placed after the JSR (a text, a table), and goes on past it; the
    // byte after the JSR is then no instruction. The routine's paths are
    // walked with the stack depth they reach, within its slot and for a
    // bounded number of steps; a pull or TSX at depth 0 answers no. Paths
    // are not walked past a further call, an indirect jump or the slot's end.
    bool returns_to_caller(int bank, int slot, uint16_t addr) const {
        const int s = (addr >> 12) & 7;
        if (addr < 0x8000) return true;
        const uint8_t *bytes = bank_bytes(s == slot ? bank : bank_beside(bank, slot, s));
        if (!bytes) return true;
        std::vector<std::pair<uint16_t, int>> paths{{addr, 0}};
        std::set<std::pair<uint16_t, int>> seen;
        for (int steps = 0; !paths.empty() && steps < 256; steps++) {
            auto [a, depth] = paths.back();
            paths.pop_back();
            if (a < 0x8000 || ((a >> 12) & 7) != s || !seen.insert({a, depth}).second) continue;
            const uint8_t op = bytes[a & 0xFFF];
            const trans_opcode &o = trans_op(op);
            const uint16_t next = (uint16_t)(a + trans_length(op));
            switch (o.kind) {
            case TK_PLA: case TK_PLP:
                if (depth == 0) return false;
                paths.push_back({next, depth - 1});
                continue;
            case TK_PHA: case TK_PHP:
                paths.push_back({next, depth + 1});
                continue;
            case TK_IMPLIED:
                if (op == 0xBA && depth == 0) return false;  // TSX: the return address is read through X
                break;
            case TK_BRANCH:
                paths.push_back({(uint16_t)(next + (int8_t)bytes[(a + 1) & 0xFFF]), depth});
                break;
            case TK_JMP:
                paths.push_back({(uint16_t)(bytes[(a + 2) & 0xFFF] << 8 | bytes[(a + 1) & 0xFFF]), depth});
                continue;
            case TK_JSR:  // what comes after a further call is not known here
                continue;
            default:
                break;
            }
            if (trans_falls_through(op)) paths.push_back({next, depth});
        }
        return true;
    }
    void run() {
        while (!todo.empty()) {
            auto [key, addr] = todo.back();
            todo.pop_back();
            auto it = pairs.find(key);
            if (it == pairs.end()) {
                trans_pair p{key.first, key.second, std::vector<uint8_t>(4096, 0), 0};
                it = pairs.emplace(key, std::move(p)).first;
            }
            trans_pair &p = it->second;
            if (p.entry[addr & 0xFFF]) continue;
            const uint8_t *bytes = hw_cart.prg_data + (size_t)p.bank * 4096;
            const trans_pair_code code{p.slot, bytes, p.entry.data(), 0x8000, nullptr};
            if (!trans_fits_slot(code, addr)) {
                result->crossing_slot_end += 1;
                continue;
            }
            p.entry[addr & 0xFFF] = 1;
            p.entries += 1;
            const uint8_t op = bytes[addr & 0xFFF];
            const trans_opcode &o = trans_op(op);
            const uint16_t next = (uint16_t)(addr + trans_length(op));
            const uint16_t operand = (uint16_t)(bytes[(addr + 2) & 0xFFF] << 8 | bytes[(addr + 1) & 0xFFF]);
            const bool goes_on = o.kind != TK_JSR || returns_to_caller(p.bank, p.slot, operand);
            if (trans_falls_through(op) && goes_on) follow(p.bank, p.slot, next);
            if (o.kind == TK_BRANCH) follow(p.bank, p.slot, (uint16_t)(next + (int8_t)bytes[(addr + 1) & 0xFFF]));
            if (o.kind == TK_JMP || o.kind == TK_JSR) follow(p.bank, p.slot, operand);
        }
    }
};

}  // namespace

int trans_power_on_bank(int slot) {
    const uint32_t o = hw_cart.prg_off[slot & 7];
    return (o & (HW_PRG_WRAM | HW_PRG_OPEN_BUS)) ? -1 : (int)(o >> 12);
}

trans_analysis trans_analyse(int banks, const std::string &profile, const std::vector<trans_seed> &seeds) {
    trans_analysis result{};
    result.exit_from = trans_board_banks_low(hw_cart.mapper) ? 0x4020 : 0x8000;
    work w;
    w.banks = banks;
    w.unit = trans_board_prg_of(hw_cart.mapper).unit;
    w.result = &result;
    for (int s = 0; s < 8; s++) w.power_on_bank[s] = trans_power_on_bank(s);

    // The vectors as power-on maps them, and as every other bank gives them
    // that the board can put at $F000: a reset or an interrupt may come with
    // any of them there. Such a bank's vectors are taken when its reset
    // vector lies in the part of the window its switch unit covers and each
    // of the others there too or in CPU RAM (a handler the program places
    // in RAM); other bytes at $FFFA are no vectors.
    const trans_board_prg b = trans_board_prg_of(hw_cart.mapper);
    for (int bank = 0; bank < (int)hw_cart.prg_pages; bank++) {
        const bool at_top = bank == w.power_on_bank[7] || (b.top_switches && bank % b.unit == b.unit - 1);
        if (!at_top) continue;
        const uint8_t *top = hw_cart.prg_data + (size_t)bank * 4096;
        uint16_t targets[3];
        bool plausible = true;
        for (int i = 0; i < 3; i++) {
            targets[i] = (uint16_t)(top[0xFFB + 2 * i] << 8 | top[0xFFA + 2 * i]);
            const bool inside = targets[i] >= 0x10000 - b.unit * 0x1000;
            plausible = plausible && (inside || (i != 1 && targets[i] < 0x0800));
        }
        if (bank != w.power_on_bank[7] && !plausible) continue;
        for (uint16_t t : targets) w.follow(bank, 7, t);
    }

    // Profile lines: "BANK SLOT ADDRESS" in hexadecimal; '#' starts a comment.
    std::istringstream in(profile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned bank, slot, addr;
        char extra;
        if (std::sscanf(line.c_str(), "%x %x %x %c", &bank, &slot, &addr, &extra) != 3 || slot > 7 || addr > 0xFFFF) {
            result.bad_profile_lines += 1;
            continue;
        }
        result.profile_seeds += 1;
        w.seed((int)bank, (int)slot, (uint16_t)addr);
    }
    for (const trans_seed &seed : seeds) w.seed(seed.bank, (seed.addr >> 12) & 7, seed.addr);
    w.run();
    for (auto &kv : w.pairs)
        if (kv.second.entries > 0) result.pairs.push_back(std::move(kv.second));
    return result;
}
