// The settings page: a child window over the main window's whole client
// area with seven tabs. It edits a working copy of the preferences and hands
// it back ("Aplicar e voltar") or drops it ("Descartar", Escape, the
// controller's B); captures keys and raw controller buttons for the eleven
// actions; lists controllers and wave output devices; tries a chosen
// controller at once; restores a tab's defaults; and is driven by keyboard,
// mouse or controller (through a 40 ms timer). Controls are laid out in a
// 1100x720 design space scaled to the page's size when they are created.
// This file's first half is the page's content and rules, free of any
// window system; the Windows half is the page itself.
#pragma once
#include "app/settings.h"

enum {
    PAGE_TABS = 7,
    PAGE_DESIGN_W = 1100,
    PAGE_DESIGN_H = 720,
    // Sent to the owner: settings applied (after the working copy was copied
    // into the owner's record), and page closed (applied or not).
    PAGE_APPLIED = 0x8014,
    PAGE_CLOSED = 0x8015,
};

// Control ids.
enum {
    PAGE_ID_KEY = 100,      // + action, tab 0
    PAGE_ID_TAB = 200,      // + tab
    PAGE_ID_DEVICE = 300,   // tab 1: the controller
    PAGE_ID_DEADZONE = 301,
    PAGE_ID_REFRESH = 311,
    PAGE_ID_ASPECT = 320,   // tab 2: 320..326
    PAGE_ID_BRIGHTNESS = 326,
    PAGE_ID_VOLUME = 340,   // tab 3: 340..344
    PAGE_ID_AUDIO_DEVICE = 344,
    PAGE_ID_PAD = 400,      // + action, tab 1
    PAGE_ID_APPLY = 900,
    PAGE_ID_DISCARD = 901,
    PAGE_ID_RESTORE = 902,
    PAGE_ID_LINK = 950,     // tabs 4 to 6
};

// A rectangle in design units: position and size.
struct page_box {
    int x, y, w, h;
};

// A design rectangle on a page of cw x ch: x and widths by cw / 1100, y and
// heights by ch / 720, each rounded to the nearest integer.
page_box page_scale(page_box design, int cw, int ch);

extern const char16_t* const PAGE_TITLES[PAGE_TABS];
extern const char16_t* const PAGE_KEY_NAMES[CFG_ACTIONS];  // in the order of cfg.keys
extern const char16_t* const PAGE_PAD_NAMES[CFG_ACTIONS];  // in the order of cfg.buttons

// One fixed text of a tab.
struct page_text {
    int tab;
    page_box box;
    const char16_t* text;
};
extern const page_text PAGE_TEXTS[];
extern const int PAGE_TEXT_COUNT;

// One multiple-choice setting with fixed items: its label and choice
// control, and how its field maps to an item and back.
struct page_choice {
    int tab;
    int id;
    const char16_t* label;
    page_box label_box, choice_box;
    const char16_t* const* items;
    int count;
    int (*index_of)(const cfg_state* c);       // always a valid item for values in range
    void (*store)(cfg_state* c, int index);
};
extern const page_choice PAGE_CHOICES[];
extern const int PAGE_CHOICE_COUNT;

// The common controls and the per-tab layouts.
page_box page_tab_box(int tab);
extern const page_box PAGE_APPLY_BOX, PAGE_DISCARD_BOX, PAGE_RESTORE_BOX;
page_box page_key_label_box(int action);
page_box page_key_button_box(int action);
page_box page_pad_label_box(int action);
page_box page_pad_button_box(int action);
extern const page_box PAGE_DEVICE_BOX, PAGE_REFRESH_BOX, PAGE_LIVE_BOX;
extern const page_box PAGE_AUDIO_DEVICE_LABEL_BOX, PAGE_AUDIO_DEVICE_BOX;
extern const page_box PAGE_LINK_BOX;
// The logo on tab 4, as design corners (left, top) to (right, bottom).
extern const page_box PAGE_LOGO_CORNERS;

// Fixed labels.
extern const char16_t PAGE_WINDOW_TITLE[];
extern const char16_t PAGE_APPLY_LABEL[], PAGE_DISCARD_LABEL[], PAGE_RESTORE_LABEL[];
extern const char16_t PAGE_DEVICE_AUTOMATIC[], PAGE_REFRESH_LABEL[];
extern const char16_t PAGE_AUDIO_DEFAULT[];
extern const char16_t PAGE_KEY_PROMPT[], PAGE_PAD_PROMPT[];
extern const char16_t PAGE_PAD_AUTOMATIC[];
extern const char16_t PAGE_NO_BUTTON[];
extern const char16_t PAGE_MAKER_URL[];
const char16_t* page_link_label(int tab);

// "Botão físico %d" for a bound button, "Automático" for -1.
void page_pad_label(int button, char16_t* out, int cap);

// The live test line of tab 1: the device's name, then the held button
// ("%ls   ·   %ls %d" with "Botão") or "Nenhum botão pressionado".
void page_live_line(const char16_t* device, int button, char16_t* out, int cap);

// "Restaurar esta página": the tab's fields take their defaults.
void page_restore(cfg_state* c, int tab);

#ifdef _WIN32
#include <windows.h>

// Opens the page over the owner's client area on a tab; nothing when it is
// already open. The record is overwritten only by "Aplicar e voltar".
void preferences_open(HWND owner, cfg_state* prefs, int tab);

// The page is open.
bool preferences_active();

// Called by the main loop for every message before anything else: true
// when the message was for the page or one of its controls and is handled.
bool preferences_route(MSG* m);

// When open: the page itself takes the keyboard focus, as at opening (Tab
// then reaches its first control).
void preferences_focus();

// When open: the page takes the owner's client size again, its controls
// rebuilt at the new scale with the current tab's choices kept.
void preferences_resize();

// How the page opens the maker's web page and the documentation folder:
// the system shell by default.
extern void (*preferences_shell_open)(HWND owner, const wchar_t* target);
#endif
