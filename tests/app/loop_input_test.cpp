// The main loop's controller byte, turbo, the controller's Menu action and
// its menu navigation, iteration by iteration.
#include <gtest/gtest.h>
#include <set>
#include "app/loop_input.h"
#include "app/settings.h"

namespace {

// Holds the keys pressed in the fake keyboard; key_down answers by membership and is passed to
// loop_buttons as the key reader.
std::set<int> s_down;
bool key_down(int vk) { return s_down.count(vk) != 0; }

struct LoopInput : ::testing::Test {
    cfg_state c;
    // Zero-initialised, it carries the turbo phase and the previous Menu and navigation presses
    // from one call to the next.
    loop_input_state s = {};
    pad_state pad = {};
    void SetUp() override
    {
        preferences_defaults(&c);
        s_down.clear();
    }
    uint8_t step(bool rom_ready = true, bool* toggled = nullptr)
    {
        bool t;
        uint8_t b = loop_buttons(&s, c.keys, key_down, &pad, rom_ready, &t);
        if (toggled)
            *toggled = t;
        return b;
    }
};

TEST_F(LoopInput, KeysAndControllerMapToTheGameBits)
{
    // This is the game bit for each of c.keys[0..7], and controller bit i (1 << i) maps to the
    // same bit; for example, key or controller bit 4 gives 0x40.
    const uint8_t bits[8] = {0x08, 0x04, 0x02, 0x01, 0x40, 0x80, 0x20, 0x10};
    for (int i = 0; i < 8; i++) {
        s_down = {c.keys[i]};
        pad = {};
        EXPECT_EQ(step(), bits[i]) << "key " << i;
        s_down.clear();
        // Fields are given in order: connected, held, menu.
        pad = {1, 1 << i, 0};
        EXPECT_EQ(step(), bits[i]) << "controller bit " << i;
        pad.connected = 0;
        EXPECT_EQ(step(), 0) << "a closed controller counts nothing";
    }
    // Keys 0 and 5 give 0x08 | 0x80, and the controller's PAD_LEFT adds 0x02, so the result is the
    // OR of both sources.
    s_down = {c.keys[0], c.keys[5]};
    pad = {1, PAD_LEFT, 0};
    EXPECT_EQ(step(), 0x08 | 0x80 | 0x02) << "keyboard and controller merge";
}

TEST_F(LoopInput, TurboPressesOnAlternateIterationsAndOverridesThePlainButton)
{
    s_down = {c.keys[4], c.keys[8]};  // B held and Turbo B held
    int pressed = 0;
    // The first step sets the turbo phase; each of the next 10 steps must flip the bit, so exactly
    // 5 of them press it.
    uint8_t previous = step() & 0x40;
    for (int i = 0; i < 10; i++) {
        uint8_t b = step() & 0x40;
        EXPECT_NE(b, previous) << "iteration " << i;
        pressed += b != 0;
        previous = b;
    }
    EXPECT_EQ(pressed, 5);
    s_down = {c.keys[4]};  // turbo released: the plain key alone decides
    EXPECT_EQ(step() & 0x40, 0x40);
    EXPECT_EQ(step() & 0x40, 0x40);

    s_down.clear();
    pad = {1, PAD_TURBO_A, 0};
    // Two consecutive steps must differ, whatever order the operands are evaluated in.
    EXPECT_NE(step() & 0x80, step() & 0x80) << "the controller's Turbo A alternates too";
    pad = {0, PAD_TURBO_A, 0};
    s_down = {c.keys[9]};
    EXPECT_NE(step() & 0x80, step() & 0x80) << "turbo keys work without a controller";
}

TEST_F(LoopInput, MenuActionTogglesOncePerPress)
{
    bool toggled;
    pad = {1, 0, PAD_MENU};
    step(true, &toggled);
    EXPECT_TRUE(toggled);
    for (int i = 0; i < 5; i++) {
        step(true, &toggled);
        EXPECT_FALSE(toggled) << "held: no second toggle";
    }
    pad.menu = 0;
    step(true, &toggled);
    EXPECT_FALSE(toggled);
    pad.menu = PAD_MENU;
    step(true, &toggled);
    EXPECT_TRUE(toggled) << "a new press toggles again";

    pad.menu = 0;
    step(true, &toggled);
    pad.menu = PAD_MENU;
    // The new press is consumed even with no ROM ready, so the next step sees it only as held.
    step(false, &toggled);
    EXPECT_FALSE(toggled) << "no toggle without a ROM";
    step(true, &toggled);
    EXPECT_FALSE(toggled) << "the press was taken while no ROM was ready";
}

TEST_F(LoopInput, MenuNavigationOnNewPressesOnly)
{
    pad = {1, PAD_DOWN, 0};
    // Selection 9 is the last of ten entries, so Down wraps to 0.
    menu_step m = loop_menu_nav(&s, &pad, true, 9);
    EXPECT_TRUE(m.moved);
    EXPECT_EQ(m.selection, 0) << "Down wraps from the last entry";
    m = loop_menu_nav(&s, &pad, true, 0);
    EXPECT_FALSE(m.moved) << "held Down does not repeat";
    pad.held = PAD_DOWN | PAD_UP | PAD_A;
    m = loop_menu_nav(&s, &pad, true, 0);
    EXPECT_EQ(m.selection, 9) << "Up wins and wraps";
    EXPECT_TRUE(m.activate);
    pad.held = 0;
    loop_menu_nav(&s, &pad, true, 9);
    pad.held = PAD_A;
    // Play mode still consumes the new A press, so the following menu-mode call sees A as held,
    // not new.
    m = loop_menu_nav(&s, &pad, false, 3);
    EXPECT_FALSE(m.activate) << "play mode does not navigate";
    m = loop_menu_nav(&s, &pad, true, 3);
    EXPECT_FALSE(m.activate) << "but the press was taken in play mode";
}

}  // namespace
