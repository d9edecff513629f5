// The translator's descent without a profile, on the assembled MMC1 program
// of descent/descent.s (64 KB PRG: 4 KB banks 0-3 hold 16 KB bank 0, 4-7
// bank 1, 8-11 bank 2, 12-15 bank 3). Bank 2 starts with the addresses of
// the program's labels, in the order of `label` below.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "runtime/cart/rom_loader.h"
#include "tools/translator/analyse.h"

namespace {

enum label {
    INLINE_DATA, AFTER_DATA, BAIT, BAIT2, AFTER_BALANCED, IND_TARGET, RTS_TARGET,
    FAR_RESET, FAR, FAR_NMI, FAR_HELPER, MAIN, SKIP_INLINE, LABELS
};

struct fixture {
    std::vector<uint8_t> image;
    uint16_t at[LABELS];
    trans_analysis a;

    bool load() {
        FILE *f = std::fopen(DESCENT_ROM, "rb");
        if (!f) return false;
        image.resize(16 + 65536);
        const bool whole = std::fread(image.data(), 1, image.size(), f) == image.size();
        std::fclose(f);
        if (!whole || !cyc_load_ines(image.data(), image.size())) return false;
        const uint8_t *table = image.data() + 16 + 2 * 16384;
        for (int i = 0; i < LABELS; i++) at[i] = (uint16_t)(table[2 * i] | table[2 * i + 1] << 8);
        a = trans_analyse(64, "");
        return true;
    }
    const trans_pair *pair(int bank, int slot) const {
        for (const trans_pair &p : a.pairs)
            if (p.bank == bank && p.slot == slot) return &p;
        return nullptr;
    }
    // An entry at the label's address with the bank given in the label's slot.
    bool entry(int bank, label l) const {
        const trans_pair *p = pair(bank, (at[l] >> 12) & 7);
        return p && p->entry[at[l] & 0xFFF];
    }
};

TEST(TranslatorDescent, FollowsCallsAndBalancedRoutinesButNotWhatOnlyDataOrRamLeadsTo) {
    fixture f;
    ASSERT_TRUE(f.load()) << DESCENT_ROM;
    EXPECT_TRUE(f.entry(0, MAIN)) << "reset in the fixed bank jumps to the bank power-on maps at $8000";
    EXPECT_TRUE(f.entry(12, SKIP_INLINE));
    EXPECT_TRUE(f.entry(0, AFTER_BALANCED)) << "the routine's pulls undo its own pushes: it returns";
    // The routine called before them takes its return address: the bytes
    // after the JSR are data, and neither they nor what they would call
    // as code are translated.
    EXPECT_FALSE(f.entry(0, INLINE_DATA));
    EXPECT_FALSE(f.entry(0, BAIT));
    EXPECT_FALSE(f.entry(0, BAIT2));
    EXPECT_FALSE(f.entry(0, AFTER_DATA)) << "reached only through a pointer the routine computes";
    EXPECT_FALSE(f.entry(0, IND_TARGET)) << "reached only by JMP (indirect)";
    EXPECT_FALSE(f.entry(0, RTS_TARGET)) << "reached only by an RTS of an address pushed by hand";
}

TEST(TranslatorDescent, VectorsOfEveryBankTheBoardCanMapAtTheTopAndItsNeighbours) {
    fixture f;
    ASSERT_TRUE(f.load()) << DESCENT_ROM;
    EXPECT_TRUE(f.entry(7, FAR_NMI)) << "bank 1's vectors, as if it sat at $C000";
    EXPECT_TRUE(f.entry(6, FAR_RESET)) << "bank 1's $E000 half beside its $F000 half";
    EXPECT_TRUE(f.entry(6, FAR));
    EXPECT_TRUE(f.entry(7, FAR_HELPER)) << "a call from $E000 into the same 16 KB";
    // Bank 2's vectors point below the 16 KB it would fill at $C000: no
    // vector set, so nothing of bank 2 is translated.
    for (const trans_pair &p : f.a.pairs) EXPECT_FALSE(p.bank >= 8 && p.bank <= 11) << "bank " << p.bank;
    const trans_pair *low = f.pair(3, 3);
    EXPECT_TRUE(!low || !low->entry[0xFF0]) << "bank 2's vector target $BFF0";
}

TEST(TranslatorDescent, BoardsSwitchingTheTopBankAndTheirUnits) {
    const struct {
        int board, unit;
        bool top;
    } rows[] = {{0, 2, false}, {1, 4, true}, {2, 4, false}, {4, 2, false}, {7, 8, true}, {66, 8, true}};
    for (const auto &r : rows) {
        const trans_board_prg b = trans_board_prg_of(r.board);
        EXPECT_EQ(b.unit, r.unit) << "board " << r.board;
        EXPECT_EQ(b.top_switches, r.top) << "board " << r.board;
    }
}

}  // namespace
