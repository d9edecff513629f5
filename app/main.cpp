// The program's entry point and its only loop: once per frame period it
// delivers the window messages, reads the keyboard and the game controller
// into one controller byte, steps a frame in play mode, queues its sound and
// paints it, then waits for the next deadline of the 60.0988 Hz schedule.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include "app/clock.h"
#include "app/glue.h"
#include "app/input.h"
#include "app/loop_frame.h"
#include "app/loop_input.h"
#include "app/pacing.h"
#include "app/paths.h"
#include "app/settings_page.h"
#include "app/theme.h"
#include "app/wave_out.h"
#include "app/window.h"

// Keys count only while the main window is in the foreground.
static bool key_is_down(int vk)
{
    return vk > 0 && vk < 256 && GetForegroundWindow() == main_window && (GetAsyncKeyState(vk) & 0x8000);
}

static bool is_menu_button(HWND w)
{
    for (HWND b : menu_buttons)
        if (b == w)
            return true;
    return false;
}

// Enter, Up and Down in menu mode reach the main window whichever window has
// the focus; so does every key pressed on a menu button (Escape, F11, the
// slot digits), which the button itself would drop.
static bool for_main_window(const MSG& m)
{
    if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN)
        return false;
    if (is_menu_button(m.hwnd))
        return true;
    return m.message == WM_KEYDOWN && !play_mode() &&
           (m.wParam == VK_RETURN || m.wParam == VK_UP || m.wParam == VK_DOWN);
}

// Delivers the pending messages; false on the quit message.
static bool pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            return false;
        if (preferences_route(&m))
            continue;
        if (for_main_window(m)) {
            window_proc(main_window, m.message, m.wParam, m.lParam);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return true;
}

static loop_input_state loop_input;

// Everything of one iteration after the messages; at most one frame.
static void iterate()
{
    input_update();
    pad_state pad = {};
    input_read(&pad);

    menu_step nav = loop_menu_nav(&loop_input, &pad, !play_mode() && !preferences_active(), menu_selection);
    if (nav.moved)
        menu_select(nav.selection);
    if (nav.activate)
        SendMessageW(main_window, WM_COMMAND, WPARAM(menu_ids[menu_selection]), 0);

    bool toggle = false;
    uint8_t byte = loop_buttons(&loop_input, cfg.keys, key_is_down, &pad, rom_ready, &toggle);
    if (toggle) {
        // The queued sound plays out; no new start-up reserve.
        paused ^= 1;
        update_menu_visibility();
        repaint_all();
    }
    glue_set_pad1(byte);

    if (loop_steps_frames(rom_ready, running, paused, preferences_active())) {
        loop_frame();
        InvalidateRect(main_window, nullptr, FALSE);
    }
}

static void sleep_ms(int ms) { Sleep(DWORD(ms)); }

static void load_startup_rom()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1) {
        try_load_rom(argv[1]);
    } else {
        static wchar_t stored[CFG_PATH_UNITS];
        preferences_load_rom(ini_path, stored, CFG_PATH_UNITS);
        if (stored[0])
            try_load_rom(stored);
    }
    if (argv)
        LocalFree(argv);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    paths_init();
    preferences_load(&cfg, ini_path);
    glue_set_widescreen(cfg.aspect == 2);
    input_init();
    window_apply_input();
    theme_init(asset_dir);
    window_create(instance);
    window_open_audio();
    // Accepting the ROM saves the settings with the window's state, still
    // windowed here, into cfg.fullscreen: the stored choice is taken first.
    const bool start_fullscreen = cfg.fullscreen != 0;
    load_startup_rom();
    update_menu_visibility();
    if (start_fullscreen)
        toggle_fullscreen();

    const double base = double(clock_now());
    timeBeginPeriod(1);
    pacing_run(base, pump, iterate, sleep_ms);
    audio_close();
    timeEndPeriod(1);
    theme_close();
    input_close();
    return 0;
}
