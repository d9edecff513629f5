#include "tools/translator/analyse.h"

#include <cstdio>
#include <initializer_list>
#include <map>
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

namespace {

struct work {
    int banks;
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
    // A transfer from the pair (bank, slot) to addr: the same bank when addr
    // lies in the same slot, else whatever bank power-on maps there.
    void follow(int bank, int slot, uint16_t addr) {
        if (addr < 0x8000) return;
        const int s = (addr >> 12) & 7;
        if (s == slot) seed(bank, slot, addr);
        else if (power_on_bank[s] >= 0) seed(power_on_bank[s], s, addr);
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
            if (trans_falls_through(op)) follow(p.bank, p.slot, next);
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
    w.result = &result;
    for (int s = 0; s < 8; s++) w.power_on_bank[s] = trans_power_on_bank(s);

    // The vectors as power-on maps them.
    if (w.power_on_bank[7] >= 0) {
        const uint8_t *top = hw_cart.prg_data + (size_t)w.power_on_bank[7] * 4096;
        for (uint16_t v : {0xFFFA, 0xFFFC, 0xFFFE}) {
            const uint16_t target = (uint16_t)(top[(v + 1) & 0xFFF] << 8 | top[v & 0xFFF]);
            w.follow(w.power_on_bank[7], 7, target);
        }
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
