// The menu screen's layout scaled from its 1280x720 design space, and its
// status text.
#include <gtest/gtest.h>
#include <string>
#include "app/theme.h"

namespace {

// Compares all four edges.
bool same(theme_box a, theme_box b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Formats a box for failure messages.
std::string show(theme_box b)
{
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.right) + ", " +
           std::to_string(b.bottom) + ")";
}

TEST(ThemeLayout, DesignSizeKeepsEveryValue)
{
    // At 1280x720 both scale factors are 1, so every design box must come back unchanged.
    for (int i = 0; i < THEME_FILL_COUNT; i++)
        EXPECT_TRUE(same(theme_scale(THEME_FILLS[i].box, 1280, 720), THEME_FILLS[i].box)) << i;
    for (int i = 0; i < THEME_TEXT_COUNT; i++)
        EXPECT_TRUE(same(theme_scale(THEME_TEXTS[i].box, 1280, 720), THEME_TEXTS[i].box)) << i;
    for (theme_box b : {THEME_STATE_BOX, THEME_STATUS_BOX, THEME_LOGO_BOX, THEME_THUMBNAIL_BOX})
        EXPECT_TRUE(same(theme_scale(b, 1280, 720), b)) << show(b);
    for (int i = 0; i < THEME_BUTTONS; i++)
        EXPECT_TRUE(same(theme_button_box(i, 1280, 720), theme_box{60, 268 + 38 * i, 450, 302 + 38 * i})) << i;
    for (const theme_font_spec& f : THEME_FONT_SPECS)
        EXPECT_EQ(theme_font_height(f.height, 720), f.height);
}

TEST(ThemeLayout, ScaledSizesRoundHalvesAwayFromZero)
{
    struct {
        theme_box design;
        int w, h;
        theme_box want;
    } cases[] = {
        // 640x360 halves every value: 35 -> 17.5 -> 18, 145 -> 73, 565 -> 283.
        {THEME_TEXTS[0].box, 640, 360, {30, 18, 235, 50}},
        {THEME_TEXTS[1].box, 640, 360, {30, 52, 225, 75}},
        {THEME_LOGO_BOX, 640, 360, {283, 73, 613, 185}},
        {THEME_FILLS[2].box, 640, 360, {254, 0, 256, 360}},
        {THEME_TEXTS[5].box, 640, 360, {30, 340, 240, 349}},
        {THEME_THUMBNAIL_BOX, 640, 360, {515, 288, 625, 350}},
        {THEME_STATUS_BOX, 640, 360, {30, 326, 240, 337}},
        {THEME_FILLS[0].box, 640, 360, {0, 0, 640, 360}},
        // 1920x1080: 35 x 1.5 = 52.5 -> 53; x and y scale on their own.
        {THEME_TEXTS[0].box, 1920, 1080, {90, 53, 705, 150}},
        {THEME_LOGO_BOX, 1600, 900, {706, 181, 1531, 463}},
        {THEME_FILLS[1].box, 1000, 700, {0, 0, 398, 700}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(same(theme_scale(c.design, c.w, c.h), c.want))
            << show(c.design) << " at " << c.w << "x" << c.h << " gives " << show(theme_scale(c.design, c.w, c.h));

    // Button 9 at half size: y 268 + 38 * 9 = 610 halves to 305, and height 34 halves to 17,
    // giving bottom 322.
    EXPECT_TRUE(same(theme_button_box(0, 640, 360), theme_box{30, 134, 225, 151}));
    EXPECT_TRUE(same(theme_button_box(9, 640, 360), theme_box{30, 305, 225, 322}));
    // Width and height are scaled on their own, not as the far edges: at
    // 1000x700, y 268 -> 260.56 -> 261 and 34 -> 33.06 -> 33.
    EXPECT_TRUE(same(theme_button_box(0, 1000, 700), theme_box{47, 261, 352, 294}));

    // Expected heights at 360 pixels tall, in THEME_FONT_SPECS order.
    const int heights[THEME_FONTS] = {22, 12, 9, 7, 10};
    for (int i = 0; i < THEME_FONTS; i++)
        EXPECT_EQ(theme_font_height(THEME_FONT_SPECS[i].height, 360), heights[i]) << i;
}

TEST(ThemeLayout, StatusAndStateTexts)
{
    char16_t text[120];
    // The return is the number of units written without the terminator: this text is 30 units.
    EXPECT_EQ(theme_status_text(text, 120, false, 1), 30);
    EXPECT_EQ(std::u16string(text), u"SELECIONE SUA ROM   ·   SLOT 1");
    theme_status_text(text, 120, true, 5);
    EXPECT_EQ(std::u16string(text), u"ROM VALIDADA   ·   SLOT 5");
    // A 4-unit buffer keeps 3 units plus the terminator, and the return is the truncated length,
    // not the full one.
    EXPECT_EQ(theme_status_text(text, 4, true, 5), 3);
    EXPECT_EQ(std::u16string(text), u"ROM");
    EXPECT_EQ(std::u16string(theme_state_text(true)), u"Partida pausada.");
    EXPECT_EQ(std::u16string(theme_state_text(false)), u"Sua ROM. Sua aventura.");
}

}  // namespace
