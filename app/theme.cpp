/*
 * Holds the menu screen's tables in the 1280x720 design space: font specs, background fills, fixed
 * texts and the boxes whose content changes. It also has the functions that turn design values
 * into client values. Drawing code walks the tables in order and passes each box through
 * theme_scale with the client's width and height. The status line is assembled here from fixed
 * labels and the slot number.
 */
#include "app/theme.h"
#include <cstdio>
#include "app/present.h"
#include "app/text.h"

// Indexed by the THEME_*_FONT enum, so entries must stay in its order: title, subtitle, label,
// small, menu.
const theme_font_spec THEME_FONT_SPECS[THEME_FONTS] = {
    {u"Segoe UI Black", 44, 900},
    {u"Trebuchet MS", 24, 700},
    {u"Segoe UI", 18, 400},
    {u"Segoe UI", 13, 600},
    {u"Trebuchet MS", 20, 700},
};

// The full height (720) and width (1280) scale to the client's own.
const theme_fill THEME_FILLS[] = {
    {{0, 0, 1280, 720}, 0x050A12},
    {{0, 0, 510, 720}, 0x0C182B},
    {{508, 0, 512, 720}, 0x00A5EB},
    {{550, 125, 1240, 390}, 0x000000},
};
// Counted from the array, so adding a fill needs no other change.
const int THEME_FILL_COUNT = int(sizeof THEME_FILLS / sizeof THEME_FILLS[0]);

// The font field indexes THEME_FONT_SPECS. The last field chooses vertical centring when drawn.
const theme_text THEME_TEXTS[] = {
    {{60, 35, 470, 100}, u"QUILLORN", THEME_TITLE_FONT, 0xFFF5E6, true},
    {{60, 104, 450, 149}, u"VUDAZIVEZO", THEME_SUBTITLE_FONT, 0x00B5F4, true},
    {{560, 440, 1210, 480}, u"ROM fornecida pelo jogador", THEME_SUBTITLE_FONT, 0xFFF5E6, false},
    {{560, 495, 1210, 530}, u"Teclado e controles USB / wireless", THEME_LABEL_FONT, 0xAEBED3, false},
    {{560, 535, 1210, 570}, u"Configurações, save states e vídeo 16:9", THEME_LABEL_FONT, 0xAEBED3, false},
    {{60, 679, 480, 697}, u"↑ ↓ / controle navegar   ·   A / Enter selecionar", THEME_SMALL_FONT, 0xAEBED3, false},
    {{60, 700, 480, 718}, u"Esc / Home menu   ·   F11 tela cheia   ·   1–5 slot", THEME_SMALL_FONT, 0xAEBED3, false},
};
// Counted from the array, like THEME_FILL_COUNT.
const int THEME_TEXT_COUNT = int(sizeof THEME_TEXTS / sizeof THEME_TEXTS[0]);

const theme_box THEME_STATE_BOX = {60, 224, 470, 254};
const theme_box THEME_STATUS_BOX = {60, 652, 480, 674};
const theme_box THEME_LOGO_BOX = {565, 145, 1225, 370};
const theme_box THEME_THUMBNAIL_BOX = {1030, 575, 1250, 700};

// Each edge is scaled on its own axis, so the scaled width is the difference of the scaled edges,
// not a separately scaled width.
theme_box theme_scale(theme_box d, int w, int h)
{
    return {scale_round(d.left, w, THEME_DESIGN_W), scale_round(d.top, h, THEME_DESIGN_H),
            scale_round(d.right, w, THEME_DESIGN_W), scale_round(d.bottom, h, THEME_DESIGN_H)};
}

// Scales by height only, so a wider window does not enlarge text.
int theme_font_height(int design, int h) { return scale_round(design, h, THEME_DESIGN_H); }

theme_box theme_button_box(int i, int w, int h)
{
    // In design units, button 2 has top 268 + 76 = 344 and bottom 344 + 34 = 378.
    int x = scale_round(60, w, THEME_DESIGN_W), y = scale_round(268 + 38 * i, h, THEME_DESIGN_H);
    return {x, y, x + scale_round(390, w, THEME_DESIGN_W), y + scale_round(34, h, THEME_DESIGN_H)};
}

// Returns literals of static storage; the caller keeps the pointer freely.
const char16_t* theme_state_text(bool paused) { return paused ? u"Partida pausada." : u"Sua ROM. Sua aventura."; }

// Builds the text in a 120-unit local buffer. Each piece is bounded by the room left after the one
// before it. The result is then copied into out under cap, so a small cap cuts the line. A cap of
// 0 or less returns 0 without touching out.
int theme_status_text(char16_t* out, int cap, bool rom_ready, int slot)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", slot);
    char16_t text[120];
    size_t n = text_copy_utf16(text, 120, rom_ready ? u"ROM VALIDADA" : u"SELECIONE SUA ROM");
    n += text_copy_utf16(text + n, 120 - n, u"   ·   SLOT ");
    text_ascii_to_utf16(text + n, 120 - n, number);
    return cap > 0 ? int(text_copy_utf16(out, size_t(cap), text)) : 0;
}
