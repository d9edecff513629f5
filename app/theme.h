// The menu screen: a dark two-panel page with the title, the state line,
// the ten menu buttons on the left, the logo and three feature lines on the
// right, the ROM and slot status, two lines of key hints and, while a game
// is paused, a thumbnail of its last frame. It is laid out in a design space
// of 1280x720: x by client width / 1280, y and font heights by client
// height / 720, each rounded to the nearest integer (halves away from zero).
#pragma once
#include <cstdint>

enum { THEME_DESIGN_W = 1280, THEME_DESIGN_H = 720, THEME_BUTTONS = 10 };

struct theme_box {
    int left, top, right, bottom;
};

enum { THEME_TITLE_FONT, THEME_SUBTITLE_FONT, THEME_LABEL_FONT, THEME_SMALL_FONT, THEME_MENU_FONT, THEME_FONTS };
struct theme_font_spec {
    const char16_t* face;
    int height;  // character height in design units
    int weight;
};
extern const theme_font_spec THEME_FONT_SPECS[THEME_FONTS];

// The fixed parts of the screen, in drawing order. Colours are 0xRRGGBB.
struct theme_fill {
    theme_box box;
    uint32_t colour;
};
struct theme_text {
    theme_box box;
    const char16_t* text;
    int font;
    uint32_t colour;
    bool centred_vertically;
};
extern const theme_fill THEME_FILLS[];  // background, left panel, accent stripe, logo box
extern const int THEME_FILL_COUNT;
extern const theme_text THEME_TEXTS[];  // title, subtitle, the three feature lines, the two hints
extern const int THEME_TEXT_COUNT;

// The parts whose content changes.
extern const theme_box THEME_STATE_BOX;   // "Partida pausada." or "Sua ROM. Sua aventura."
extern const theme_box THEME_STATUS_BOX;  // ROM and slot status
extern const theme_box THEME_LOGO_BOX;    // where the logo is fitted
extern const theme_box THEME_THUMBNAIL_BOX;
enum : uint32_t {
    THEME_STATE_COLOUR = 0xDEE5F1,
    THEME_STATUS_COLOUR = 0xFCD800,
    THEME_THUMBNAIL_COLOUR = 0x0C182B,
};

// A design rectangle in a w x h client.
theme_box theme_scale(theme_box design, int w, int h);

// A font's character height in a client h high.
int theme_font_height(int design, int h);

// Menu button i (0..9): x 60, y 268 + 38 i, width 390, height 34, each
// scaled on its own; right and bottom are left + width and top + height.
theme_box theme_button_box(int i, int w, int h);

// The state line's text.
const char16_t* theme_state_text(bool paused);

// "%ls   ·   SLOT %d" with "ROM VALIDADA" or "SELECIONE SUA ROM" and the
// slot, at most 119 characters; returns the length.
int theme_status_text(char16_t* out, int cap, bool rom_ready, int slot);

#ifdef _WIN32
#include <windows.h>

// Starts the component system for this thread and loads the logo png.png
// from the program's folder, reached as "<assets>\..\png.png"; true when a
// logo was loaded. A logo that cannot be read, decoded or converted, or is
// larger than 8,192 pixels either way, is absent, without a message.
bool theme_init(const wchar_t* asset_dir);

// Deletes the logo, the canvas and its fonts; ends the component system.
void theme_close();

// Places the menu buttons in the window's client area and prepares the
// canvas for its size.
void theme_layout(HWND window, HWND* buttons, int count);

// Paints one owner-drawn menu button; highlighted when selected or focused.
void theme_button(const DRAWITEMSTRUCT* item, bool selected, int index);

// Paints the menu screen off screen and copies it to dc at (0, 0). The
// thumbnail (frame: 256x240 0xAARRGGBB pixels, top row first) shows only
// while paused with a frame.
void theme_render(HDC dc, int width, int height, bool paused, const uint32_t* frame, bool rom_ready, int slot);

// Draws the logo fitted and centred into r, blended by its alpha; nothing
// without a logo.
void theme_gallery(HDC dc, const RECT* r);
#endif
