// The main window: the program's one top-level window. It holds the ten
// owner-drawn menu buttons, paints the game picture in play mode and the
// menu screen otherwise, shows the notice banner, takes the keyboard
// shortcuts and the menu commands, and applies the settings page's results.
#pragma once
#include <windows.h>
#include <cstdint>
#include "app/settings.h"

enum {
    MENU_ENTRIES = 10,
    NOTICE_UNITS = 600,    // banner text with its terminator
    NOTICE_MS = 6000,      // how long a banner shows
};

// Command ids in menu order.
extern const int menu_ids[MENU_ENTRIES];

// Play state. Play mode: running and not paused; everything else is menu mode.
extern bool rom_ready;  // a ROM was accepted; never cleared
extern bool running;    // the game was started; never cleared
extern int paused;      // 0 or 1: the menu is shown over a started game

extern HWND main_window;
extern HWND menu_buttons[MENU_ENTRIES];
extern int menu_selection;  // 0..9
extern int slot;            // 1..5
extern bool is_fullscreen;
extern wchar_t rom_path[CFG_PATH_UNITS];
extern wchar_t notification[NOTICE_UNITS];
extern uint64_t notification_until;  // tick count in milliseconds

extern const wchar_t MAIN_CLASS[];
extern const wchar_t MAIN_TITLE[];
extern const wchar_t NOTICE_APPLIED[];
extern const wchar_t NOTICE_NOT_SAVED[];  // applied, but config.ini could not be written

bool play_mode();

// Registers the class and creates the main window, visible, 1280x760 and
// centred on the screen; the creation makes the menu buttons.
HWND window_create(HINSTANCE instance);

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

// Accepts the ROM and starts play, or shows the incompatible-ROM notice.
void try_load_rom(const wchar_t* path);

// The open-file dialog, then try_load_rom with the chosen path.
void prompt_rom_file();

// Which file the ROM selection chose: the system's open-file dialog by
// default; false when cancelled.
extern bool (*window_choose_file)(HWND owner, wchar_t* path, DWORD cap);

// Shows the buttons in menu mode while the settings page is closed, lays
// them out, enables the entries that need a ROM.
void update_menu_visibility();

// Between windowed and borderless full screen; saves the settings.
void toggle_fullscreen();

// Repaints the window and every menu button.
void repaint_all();

// Selects a menu entry: its button takes the focus; repaints.
void menu_select(int selection);

// The banner for NOTICE_MS, at most 599 characters.
void show_message(const wchar_t* text);

// The machine's rate set to the output's, then the wave output opened; the
// no-device warning shown when it could not be. False in that case.
bool window_open_audio();

// The controller preference, bindings and dead zone from cfg.
void window_apply_input();

// "<root_dir>\oxlo-slot<slot>.save".
void slot_path(wchar_t* out, size_t cap, int slot_number);
