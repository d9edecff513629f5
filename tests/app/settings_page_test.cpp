// The settings page's rules free of the window system: every fixed choice
// maps its field to a valid item and back, tab defaults, labels, scaling.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "app/settings_page.h"

namespace {

// Finds the PAGE_CHOICES entry with this id by a linear search; an id missing from the table
// throws std::out_of_range, so the calling test fails instead of reading past the table.
const page_choice& choice(int id)
{
    for (int i = 0; i < PAGE_CHOICE_COUNT; i++)
        if (PAGE_CHOICES[i].id == id)
            return PAGE_CHOICES[i];
    throw std::out_of_range("no such choice");
}

TEST(SettingsPage, EveryChoiceRoundTripsAndStaysInRange)
{
    // First half: for every choice and every item, store() followed by index_of() must give back
    // the same item.
    for (int k = 0; k < PAGE_CHOICE_COUNT; k++) {
        const page_choice& ch = PAGE_CHOICES[k];
        for (int i = 0; i < ch.count; i++) {
            // Each item starts from a fresh default record, so what an earlier store() wrote
            // cannot change what index_of() sees for the next item.
            cfg_state c;
            preferences_defaults(&c);
            ch.store(&c, i);
            EXPECT_EQ(ch.index_of(&c), i) << ch.id << " item " << i;
        }
    }
    // Every value the settings store can load gives a valid item.
    struct {
        // Control id of the choice whose field this row covers.
        int id;
        // Pointer to the cfg_state member that the choice reads, so one loop can set any field.
        int32_t cfg_state::*field;
        // Inclusive range of loadable values; every value from lo to hi is tried in turn.
        int lo, hi;
    } ranges[] = {
        {PAGE_ID_DEADZONE, &cfg_state::deadzone, 5, 80}, {320, &cfg_state::aspect, 0, 2},
        {321, &cfg_state::scale, 0, 2},                  {322, &cfg_state::filter, 0, 1},
        {323, &cfg_state::scanlines, 0, 2},              {324, &cfg_state::resolution, 0, 4},
        {325, &cfg_state::fullscreen, 0, 1},             {PAGE_ID_BRIGHTNESS, &cfg_state::brightness, 50, 150},
        {PAGE_ID_VOLUME, &cfg_state::volume, 0, 100},    {342, &cfg_state::muted, 0, 1},
        {343, &cfg_state::latency, 0, 2},
    };
    for (const auto& r : ranges)
        for (int v = r.lo; v <= r.hi; v++) {
            cfg_state c;
            preferences_defaults(&c);
            // The value is written straight into the field, not through store(), so values that no
            // item stores (such as deadzone 7) are covered too.
            c.*r.field = v;
            int i = choice(r.id).index_of(&c);
            // Only the range is checked here; which item each value should give is pinned down in
            // ItemOfAValue.
            EXPECT_TRUE(i >= 0 && i < choice(r.id).count) << r.id << " value " << v << " item " << i;
        }
}

// Pins the value-to-item mapping at its boundaries, then checks a few items in the other direction
// with store().
TEST(SettingsPage, ItemOfAValue)
{
    // Each row sets one field to a value and names the item index_of() must return.
    struct {
        int id;
        int32_t cfg_state::*field;
        int value, item;
    } cases[] = {
        {PAGE_ID_DEADZONE, &cfg_state::deadzone, 5, 0},  {PAGE_ID_DEADZONE, &cfg_state::deadzone, 6, 1},
        {PAGE_ID_DEADZONE, &cfg_state::deadzone, 15, 1}, {PAGE_ID_DEADZONE, &cfg_state::deadzone, 16, 2},
        {PAGE_ID_DEADZONE, &cfg_state::deadzone, 25, 2}, {PAGE_ID_DEADZONE, &cfg_state::deadzone, 26, 3},
        {PAGE_ID_DEADZONE, &cfg_state::deadzone, 35, 3}, {PAGE_ID_DEADZONE, &cfg_state::deadzone, 36, 4},
        {PAGE_ID_DEADZONE, &cfg_state::deadzone, 80, 4}, {PAGE_ID_BRIGHTNESS, &cfg_state::brightness, 74, 0},
        {PAGE_ID_BRIGHTNESS, &cfg_state::brightness, 75, 1}, {PAGE_ID_BRIGHTNESS, &cfg_state::brightness, 100, 2},
        {PAGE_ID_BRIGHTNESS, &cfg_state::brightness, 125, 3}, {PAGE_ID_BRIGHTNESS, &cfg_state::brightness, 150, 4},
        {PAGE_ID_VOLUME, &cfg_state::volume, 55, 5},     {PAGE_ID_VOLUME, &cfg_state::volume, 100, 10},
        {341, &cfg_state::sample_rate, 44100, 0},        {341, &cfg_state::sample_rate, 48000, 1},
        {341, &cfg_state::sample_rate, 96000, 2},
    };
    // Worked case: deadzone 15 gives item 1 but 16 gives item 2, so the items cover 5, 6..15,
    // 16..25, 26..35 and 36..80; brightness 74 still gives item 0 while 75 gives item 1.
    for (const auto& c : cases) {
        cfg_state s;
        preferences_defaults(&s);
        s.*c.field = c.value;
        EXPECT_EQ(choice(c.id).index_of(&s), c.item) << c.id << " value " << c.value;
    }
    // One record is reused for the three stores, since each one writes a different field.
    cfg_state s;
    preferences_defaults(&s);
    choice(PAGE_ID_BRIGHTNESS).store(&s, 3);
    EXPECT_EQ(s.brightness, 125);
    choice(PAGE_ID_DEADZONE).store(&s, 4);
    // Item 4 stores 50, a value inside 36..80, so it maps back to item 4 as the first test
    // requires.
    EXPECT_EQ(s.deadzone, 50);
    choice(341).store(&s, 0);
    EXPECT_EQ(s.sample_rate, 44100);
}

// A record unlike the defaults in every field.
cfg_state changed()
{
    // Starts from the defaults and then overwrites each field, so the record has the same bytes
    // each time it is built and memcmp can compare two copies.
    cfg_state c;
    preferences_defaults(&c);
    for (int i = 0; i < CFG_ACTIONS; i++) {
        // Keys and buttons get a different value for each action, so a restore that skipped or
        // shifted one entry would show up.
        c.keys[i] = 0x70 + i;
        c.buttons[i] = i;
    }
    std::strcpy(c.device, "/dev/input/js3");
    c.deadzone = 60;
    c.resolution = 4;
    c.aspect = 0;
    c.scale = 2;
    c.filter = 1;
    c.scanlines = 2;
    c.brightness = 75;
    c.fullscreen = 1;
    c.volume = 30;
    c.muted = 1;
    c.sample_rate = 96000;
    c.stereo = 0;
    c.latency = 2;
    // The buffer is cleared before the copy, so the bytes after the terminator are zero in both
    // copies compared by memcmp.
    std::memset(c.audio_device_name, 0, sizeof c.audio_device_name);
    // sizeof of the literal counts its terminator, so the text copied is terminated.
    std::memcpy(c.audio_device_name, u"Fones", sizeof u"Fones");
    return c;
}

// For each tab, the expected record is changed() with only that tab's fields reset to their
// defaults; every other field must stay as changed() left it.
TEST(SettingsPage, RestoreTouchesOnlyItsTab)
{
    cfg_state d;
    preferences_defaults(&d);
    for (int tab = 0; tab < PAGE_TABS; tab++) {
        // c goes through page_restore and want is edited by hand; for tabs 4 and up no case
        // applies, so restoring there must leave the record exactly as it was.
        cfg_state c = changed(), want = changed();
        switch (tab) {
        case 0:
            std::memcpy(want.keys, d.keys, sizeof d.keys);
            break;
        case 1:
            std::memcpy(want.buttons, d.buttons, sizeof d.buttons);
            want.deadzone = 25;
            // Only the first byte is cleared, so the whole-record comparison also expects the rest
            // of the device buffer to keep the bytes changed() wrote.
            want.device[0] = 0;
            break;
        case 2:
            want.resolution = 2, want.aspect = 2, want.scale = 0, want.filter = 0;
            want.scanlines = 0, want.brightness = 100, want.fullscreen = 0;
            break;
        case 3:
            // The stereo field stays; the device becomes the system default
            // (empty text; what follows the terminator is not compared).
            want.volume = 100, want.muted = 0, want.sample_rate = 48000, want.latency = 1;
            std::memset(want.audio_device_name, 0, sizeof want.audio_device_name);
            break;
        }
        // Both records are compared as raw bytes, so a field written that the expected record does
        // not name makes the memcmp fail.
        page_restore(&c, tab);
        if (tab == 3) {
            EXPECT_EQ(c.audio_device_name[0], 0);
            // The device name is checked to be empty and then zeroed, as in want, so the bytes
            // after its terminator do not take part in the comparison.
            std::memset(c.audio_device_name, 0, sizeof c.audio_device_name);
        }
        EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0) << "tab " << tab;
    }
}

TEST(SettingsPage, LabelsAndLiveLine)
{
    char16_t text[80];
    // -1 is the unbound button, shown as the automatic choice.
    page_pad_label(-1, text, 80);
    EXPECT_EQ(std::u16string(text), u"Automático");
    page_pad_label(7, text, 80);
    EXPECT_EQ(std::u16string(text), u"Botão físico 7");
    // The live line is the device name, the separator "   ·   " and then the pressed button, or
    // the no-button text when the button is -1.
    page_live_line(u"Pad Um", 3, text, 80);
    EXPECT_EQ(std::u16string(text), u"Pad Um   ·   Botão 3");
    page_live_line(u"Nenhum controle conectado", -1, text, 80);
    EXPECT_EQ(std::u16string(text), u"Nenhum controle conectado   ·   Nenhum botão pressionado");
    // Capacity 13 leaves 12 characters and the terminator: "Pad" (3) plus the separator (7) plus
    // "Bo" (2).
    page_live_line(u"Pad", 12, text, 13);
    EXPECT_EQ(std::u16string(text), u"Pad   ·   Bo") << "cut to the capacity";
    EXPECT_EQ(std::u16string(page_link_label(4)), u"Visitar Orvandel");
    EXPECT_EQ(std::u16string(page_link_label(6)), u"Abrir documentação local");
    EXPECT_EQ(std::u16string(PAGE_MAKER_URL).rfind(u"https://", 0), 0u);
}

// The design space is 1100 x 720; page_scale maps a design box onto the client size given,
// rounding to the nearest pixel.
TEST(SettingsPage, LayoutScalesFromItsDesignSpace)
{
    // Each case is a design box, a client width and height, and the box it must give.
    struct {
        page_box design;
        int cw, ch;
        page_box want;
    } cases[] = {
        {page_key_button_box(0), 1100, 720, {285, 174, 230, 38}},
        {page_key_button_box(10), 1100, 720, {820, 422, 230, 38}},
        {page_pad_button_box(6), 1100, 720, {820, 258, 230, 34}},
        {page_pad_label_box(5), 1100, 720, {35, 500, 240, 30}},
        {page_tab_box(6), 1100, 720, {924, 22, 143, 38}},
        // 1280 x 720: x and widths by 1280 / 1100.
        {page_key_button_box(0), 1280, 720, {332, 174, 268, 38}},
        // 550 x 360 halves: 35 -> 17.5 -> 18, 125 -> 63.
        {PAGE_DEVICE_BOX, 550, 360, {18, 63, 360, 16}},
        {PAGE_APPLY_BOX, 550, 360, {415, 330, 118, 19}},
    };
    for (const auto& c : cases) {
        // Worked case: at 1280 wide, x 285 becomes 285 * 1280 / 1100 = 331.6, rounded to 332, and
        // width 230 becomes 267.6, rounded to 268; y and height keep the 720 height.
        page_box b = page_scale(c.design, c.cw, c.ch);
        EXPECT_TRUE(b.x == c.want.x && b.y == c.want.y && b.w == c.want.w && b.h == c.want.h)
            << c.design.x << "," << c.design.y << " at " << c.cw << "x" << c.ch << ": " << b.x << "," << b.y << ","
            << b.w << "," << b.h;
    }
}

// A fixed text paints its whole box, so no text's box may reach into a
// control of its tab: the common buttons, the tab's own controls, and the
// link of tabs 4 to 6.
TEST(SettingsPage, TextsKeepClearOfTheControlsOfTheirTab)
{
    auto overlap = [](page_box a, page_box b) {
        // Boxes are treated as half-open, so two boxes that only share an edge do not count as
        // overlapping.
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    for (int tab = 0; tab < PAGE_TABS; tab++) {
        // The apply, discard and restore buttons and every tab button are on screen whatever tab
        // is shown, so each tab checks its texts against all of them.
        std::vector<page_box> controls = {PAGE_APPLY_BOX, PAGE_DISCARD_BOX, PAGE_RESTORE_BOX};
        for (int t = 0; t < PAGE_TABS; t++)
            controls.push_back(page_tab_box(t));
        // Tabs 0 and 1 each add a label and a button for every action.
        for (int a = 0; a < CFG_ACTIONS; a++) {
            if (tab == 0)
                controls.insert(controls.end(), {page_key_label_box(a), page_key_button_box(a)});
            if (tab == 1)
                controls.insert(controls.end(), {page_pad_label_box(a), page_pad_button_box(a)});
        }
        if (tab == 1)
            controls.insert(controls.end(), {PAGE_DEVICE_BOX, PAGE_REFRESH_BOX, PAGE_LIVE_BOX});
        if (tab == 3)
            controls.insert(controls.end(), {PAGE_AUDIO_DEVICE_LABEL_BOX, PAGE_AUDIO_DEVICE_BOX});
        if (tab >= 4)
            controls.push_back(PAGE_LINK_BOX);
        // Each choice adds both its label box and its list box, and only on the tab it belongs to.
        for (int k = 0; k < PAGE_CHOICE_COUNT; k++)
            if (PAGE_CHOICES[k].tab == tab)
                controls.insert(controls.end(), {PAGE_CHOICES[k].label_box, PAGE_CHOICES[k].choice_box});
        // Texts of other tabs are skipped, because only controls of the same tab are shown at the
        // same time.
        for (int i = 0; i < PAGE_TEXT_COUNT; i++) {
            if (PAGE_TEXTS[i].tab != tab)
                continue;
            for (const page_box& c : controls)
                EXPECT_FALSE(overlap(PAGE_TEXTS[i].box, c))
                    << "tab " << tab << " text " << i << " reaches the control at " << c.x << "," << c.y;
        }
    }
}

}  // namespace
