/*
 * Runs the main window's state and messages. Menu mode and play mode follow from running and
 * paused, and most changes to them end in audio_reset, update_menu_visibility and a repaint.
 * Keyboard choices and button clicks both reach command through WM_COMMAND with an id from
 * menu_ids, and that id picks a play, page, ROM, slot, full-screen or quit action. paint draws the
 * scaled game picture in play mode and the themed menu otherwise, with the notice banner on top
 * until notification_until. The settings page's results arrive as PAGE_APPLIED, which applies
 * input, window size and full screen, saves, and reopens the sound.
 */
#include "app/window.h"

#include <commdlg.h>
#include <cwchar>

#include "app/choice.h"
#include "app/glue.h"
#include "app/input.h"
#include "app/loop_frame.h"
#include "app/paths.h"
#include "app/present.h"
#include "app/settings_page.h"
#include "app/text.h"
#include "app/theme.h"
#include "app/wave_out.h"

// These are both the buttons' control ids and the cases in command. Their order is the on-screen
// order, so index 0 (100) plays and index 9 (106) quits.
const int menu_ids[MENU_ENTRIES] = {100, 101, 121, 104, 120, 122, 102, 103, 105, 106};
static const wchar_t* const MENU_LABELS[MENU_ENTRIES] = {
    L"Jogar / Retomar", L"Reiniciar aventura", L"Controles", L"Configura\u00e7\u00f5es", L"Selecionar ROM",
    L"Sobre o projeto", L"Salvar \u00b7 slot 1", L"Carregar \u00b7 slot 1", L"Tela cheia", L"Sair",
};
// Entry indexes, not command ids: ENTRY_SELECT_ROM is index 4, whose id is 120.
enum { ENTRY_PLAY = 0, ENTRY_RESET = 1, ENTRY_SELECT_ROM = 4, ENTRY_SAVE = 6, ENTRY_LOAD = 7 };

const wchar_t MAIN_CLASS[] = L"OxloRecompWindow";
const wchar_t MAIN_TITLE[] = L"Quillorn Vudazivezo \u00b7 v1.6.0";
const wchar_t NOTICE_APPLIED[] = L"Configuraes aplicadas com sucesso.";
const wchar_t NOTICE_NOT_SAVED[] = L"Configura\u00e7\u00f5es aplicadas, mas n\u00e3o foi poss\u00edvel salv\u00e1-las.";
static const wchar_t NOTICE_BAD_ROM[] = L"ROM incompat\u00edvel. Selecione ROM compat\u00edvel (USA Rev 1), arquivo .nes.";

bool rom_ready;
bool running;
int paused;
HWND main_window;
HWND menu_buttons[MENU_ENTRIES];
int menu_selection;
int slot = 1;
bool is_fullscreen;
static WINDOWPLACEMENT prev_placement;
wchar_t rom_path[CFG_PATH_UNITS];
wchar_t notification[NOTICE_UNITS];
uint64_t notification_until;
static HFONT notify_font;

// The client sizes of the resolution setting.
static const SIZE RESOLUTIONS[5] = {{960, 720}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}};

bool play_mode() { return running && !paused; }

// FALSE leaves the background unerased; paint draws over the whole client area.
static void repaint() { InvalidateRect(main_window, nullptr, FALSE); }

// RDW_ALLCHILDREN also invalidates the owner-drawn buttons, which then repaint through
// WM_DRAWITEM.
void repaint_all() { RedrawWindow(main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN); }

static bool system_choose_file(HWND owner, wchar_t* path, DWORD cap)
{
    OPENFILENAMEW o = {};
    o.lStructSize = sizeof o;
    o.hwndOwner = owner;
    // Pairs of description and pattern, each ending in 0; the literal's own terminator closes the
    // list.
    o.lpstrFilter = L"ROMs de NES (*.nes)\0*.nes\0Todos os Arquivos (*.*)\0*.*\0";
    o.lpstrFile = path;
    o.nMaxFile = cap;
    o.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileNameW(&o) != 0;
}
// Held in a pointer so that another chooser can replace the system dialog.
bool (*window_choose_file)(HWND owner, wchar_t* path, DWORD cap) = system_choose_file;

void slot_path(wchar_t* out, size_t cap, int slot_number)
{
    // Slot 3 gives "<root_dir>\oxlo-slot3.save".
    std::swprintf(out, cap, L"%ls\\oxlo-slot%d.save", root_dir, slot_number);
}

void show_message(const wchar_t* text)
{
    text_copy_utf16(reinterpret_cast<char16_t*>(notification), NOTICE_UNITS, reinterpret_cast<const char16_t*>(text));
    // The banner expires 6,000 ms after this tick. paint_banner checks the time on each paint, so
    // the banner is gone from the first repaint after that.
    notification_until = GetTickCount64() + NOTICE_MS;
    repaint();
}

// The accepted ROM's path and the preferences, with the full-screen state,
// in one save; false when config.ini could not be written.
static bool save_settings()
{
    cfg.fullscreen = is_fullscreen;
    return preferences_save(&cfg, ini_path, rom_path);
}

void window_apply_input()
{
    input_select(cfg.device);
    input_configure(cfg.buttons);
    input_set_deadzone(cfg.deadzone);
}

bool window_open_audio()
{
    // The machine's rate is set before the open, so both sides use cfg.sample_rate even when no
    // device opens.
    glue_set_audio_sample_rate(cfg.sample_rate);
    if (audio_open())
        return true;
    show_message(reinterpret_cast<const wchar_t*>(AUDIO_NO_DEVICE_NOTICE));
    return false;
}

void update_menu_visibility()
{
    // The buttons are hidden in play mode and while the settings page is open. SW_SHOWNA shows
    // them without activating them.
    bool shown = !play_mode() && !preferences_active();
    for (HWND b : menu_buttons)
        ShowWindow(b, shown ? SW_SHOWNA : SW_HIDE);
    theme_layout(main_window, menu_buttons, MENU_ENTRIES);
    static const int NEED_ROM[] = {ENTRY_PLAY, ENTRY_RESET, ENTRY_SAVE, ENTRY_LOAD};
    for (int i : NEED_ROM) {
        EnableWindow(menu_buttons[i], rom_ready);
        // A selection left on a disabled entry moves to the ROM selection entry, so Return never
        // targets a disabled button.
        if (!rom_ready && menu_selection == i)
            menu_selection = ENTRY_SELECT_ROM;
    }
}

void try_load_rom(const wchar_t* path)
{
    // A null or empty path is ignored with no notice.
    if (!path || !path[0])
        return;
    if (glue_load_rom_wide(reinterpret_cast<const char16_t*>(path))) {
        text_copy_utf16(reinterpret_cast<char16_t*>(rom_path), CFG_PATH_UNITS, reinterpret_cast<const char16_t*>(path));
        // Accepting a ROM starts play at once, and rom_ready is never cleared afterwards.
        rom_ready = running = true;
        paused = 0;
        // Drops any sound queued before the load; playback waits for a new start-up reserve.
        audio_reset();
        // Stores the accepted path with the preferences. A failed save shows nothing here.
        save_settings();
    } else {
        show_message(NOTICE_BAD_ROM);
    }
    update_menu_visibility();
    repaint();
}

void prompt_rom_file()
{
    // Static keeps the path array off the stack. Clearing it makes the dialog open with no file
    // name.
    static wchar_t path[CFG_PATH_UNITS];
    path[0] = 0;
    if (window_choose_file(main_window, path, CFG_PATH_UNITS))
        try_load_rom(path);
}

void toggle_fullscreen()
{
    HWND w = main_window;
    LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    if (is_fullscreen) {
        // The frame style is restored before the placement, so the saved rectangle applies to a
        // framed window again.
        SetWindowLongPtrW(w, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
        SetWindowPlacement(w, &prev_placement);
        // SWP_FRAMECHANGED makes the system recompute the non-client area after the style change.
        SetWindowPos(w, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        is_fullscreen = false;
    } else {
        prev_placement.length = sizeof prev_placement;
        // The windowed placement, including a maximised state, is kept for the way back.
        GetWindowPlacement(w, &prev_placement);
        MONITORINFO m = {};
        m.cbSize = sizeof m;
        // If the monitor cannot be read, the window stays as it was and is_fullscreen stays false;
        // the settings are still saved below.
        if (GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &m)) {
            SetWindowLongPtrW(w, GWL_STYLE, style & ~LONG_PTR(WS_OVERLAPPEDWINDOW));
            // Covers the whole rectangle of the monitor that holds the window, taskbar area
            // included.
            SetWindowPos(w, HWND_TOP, m.rcMonitor.left, m.rcMonitor.top, m.rcMonitor.right - m.rcMonitor.left,
                         m.rcMonitor.bottom - m.rcMonitor.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
            is_fullscreen = true;
        }
    }
    // Every toggle path stores the state: the menu entry, Alt+Enter, F11 and applied settings.
    save_settings();
}

// Escape or the Menu key: ignored for an auto-repeat and without a ROM.
// The sound stops at once and starts again after a new start-up reserve.
static void pause_toggle(bool repeat)
{
    if (repeat || !rom_ready)
        return;
    // The XOR flips paused between 0 and 1.
    paused ^= 1;
    // Stops the sound at once. On resume, playback waits for the reserve to refill.
    audio_reset();
    update_menu_visibility();
    repaint_all();
}

static void select_slot(int n)
{
    slot = n;
    wchar_t text[64];
    // Slots are 1 to 5, so each text fits in 64 units.
    std::swprintf(text, 64, L"Salvar Estado (Slot %d)", n);
    SetWindowTextW(menu_buttons[ENTRY_SAVE], text);
    std::swprintf(text, 64, L"Carregar Estado (Slot %d)", n);
    SetWindowTextW(menu_buttons[ENTRY_LOAD], text);
    std::swprintf(text, 64, L"Slot de salvamento ativo: %d", n);
    show_message(text);
    repaint_all();
}

void menu_select(int selection)
{
    menu_selection = selection;
    // The focus moves with the selection, so the focused button and the highlighted one stay the
    // same.
    SetFocus(menu_buttons[selection]);
    repaint_all();
}

// True when the key was taken.
static bool key_down(UINT msg, WPARAM vk, LPARAM lp)
{
    // Bit 30 of lParam is the key's previous state, set for an auto-repeat.
    bool repeat = (lp & (1 << 30)) != 0;
    if (msg == WM_SYSKEYDOWN) {
        // Alt+Enter; every other system key keeps its default processing.
        if (vk != VK_RETURN)
            return false;
        toggle_fullscreen();
        return true;
    }
    if (!play_mode() && !preferences_active()) {
        switch (vk) {
        case VK_RETURN:
            // Return is sent as WM_COMMAND, so the keyboard takes the same path as a click on the
            // selected button.
            SendMessageW(main_window, WM_COMMAND, WPARAM(menu_ids[menu_selection]), 0);
            return true;
        case VK_UP:
        case VK_DOWN:
            // Adding 9 modulo 10 steps back one without going negative: Up from 0 gives 9, and
            // Down from 9 gives 0.
            menu_select((menu_selection + (vk == VK_UP ? 9 : 1)) % MENU_ENTRIES);
            return true;
        }
    }
    // Checked in both modes after menu navigation, so this key pauses a running game and resumes
    // from the menu.
    if (vk == VK_ESCAPE || int(vk) == cfg.keys[10]) {
        pause_toggle(repeat);
        return true;
    }
    if (vk == VK_F11) {
        toggle_fullscreen();
        return true;
    }
    // Top-row digits 1 to 5 choose the slot; vk minus '0' is the slot number.
    if (vk >= '1' && vk <= '5') {
        select_slot(int(vk - '0'));
        return true;
    }
    return false;
}

static int entry_of(int id)
{
    for (int i = 0; i < MENU_ENTRIES; i++)
        if (menu_ids[i] == id)
            return i;
    // -1 for ids outside the menu. WM_DRAWITEM falls back to entry 0, and WM_COMMAND leaves such
    // ids to default processing.
    return -1;
}

static void start_play()
{
    running = true;
    paused = 0;
    // Starting or resuming discards whatever was queued before.
    audio_reset();
    update_menu_visibility();
    repaint_all();
}

static void open_page(int tab)
{
    // The page receives cfg itself; the window handles its results in PAGE_APPLIED and
    // PAGE_CLOSED.
    preferences_open(main_window, &cfg, tab);
    update_menu_visibility();
}

static void command(int id)
{
    wchar_t text[128], path[CFG_PATH_UNITS];
    switch (id) {
    case 100:
        // Without a ROM, the first entry acts as ROM selection.
        if (rom_ready)
            start_play();
        else
            prompt_rom_file();
        break;
    case 101:
        if (!rom_ready)
            break;
        // Restarts the machine and keeps play mode on; update_menu_visibility then hides the
        // buttons.
        glue_reset();
        running = true;
        paused = 0;
        show_message(L"Partida reiniciada.");
        update_menu_visibility();
        break;
    case 121:
        open_page(1);
        break;
    case 104:
        open_page(2);
        break;
    case 120:
        prompt_rom_file();
        break;
    case 122:
        open_page(4);
        break;
    case 102:
        if (!rom_ready)
            break;
        // The file name follows the current slot, which the digit keys set.
        slot_path(path, CFG_PATH_UNITS, slot);
        if (glue_save_state(reinterpret_cast<const char16_t*>(path))) {
            std::swprintf(text, 128, L"Progresso salvo com sucesso no Slot %d.", slot);
            show_message(text);
        } else {
            show_message(L"Erro ao salvar estado.");
        }
        break;
    case 103:
        if (!rom_ready)
            break;
        slot_path(path, CFG_PATH_UNITS, slot);
        if (glue_load_state(reinterpret_cast<const char16_t*>(path))) {
            std::swprintf(text, 128, L"Progresso restaurado do Slot %d.", slot);
            show_message(text);
            // A restored state goes straight to play, with the sound queue reset.
            start_play();
        } else {
            show_message(L"Nenhum arquivo de progresso encontrado para este slot.");
        }
        break;
    case 105:
        toggle_fullscreen();
        break;
    case 106:
        PostQuitMessage(0);
        break;
    }
}

static void settings_applied()
{
    // Aspect setting 2 is the widescreen one, here and in paint_picture.
    glue_set_widescreen(cfg.aspect == 2);
    window_apply_input();
    // Toggling only on a difference keeps is_fullscreen and the window style in step.
    if (bool(cfg.fullscreen) != is_fullscreen)
        toggle_fullscreen();
    if (!is_fullscreen) {
        // Out-of-range indexes fall back to entry 2 (1280x720). Index 4 asks for a 1920x1080
        // client area, which AdjustWindowRectEx grows by the frame to the outer size.
        SIZE size = RESOLUTIONS[cfg.resolution >= 0 && cfg.resolution < 5 ? cfg.resolution : 2];
        RECT r = {0, 0, size.cx, size.cy};
        AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(main_window, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(main_window, GWL_EXSTYLE)));
        SetWindowPos(main_window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The settings apply for this session even when they cannot be kept.
    const bool saved = save_settings();
    // Closing and reopening lets a changed device or sample rate take effect.
    audio_close();
    // A warning from the reopening stays, after the unsaved settings' notice
    // when both failed: a failure is not shown as success.
    if (window_open_audio()) {
        show_message(saved ? NOTICE_APPLIED : NOTICE_NOT_SAVED);
    } else if (!saved) {
        wchar_t both[NOTICE_UNITS];
        std::swprintf(both, NOTICE_UNITS, L"%ls %ls", NOTICE_NOT_SAVED,
                      reinterpret_cast<const wchar_t*>(AUDIO_NO_DEVICE_NOTICE));
        show_message(both);
    }
    repaint();
    update_menu_visibility();
    repaint_all();
}

static void fill(HDC dc, int l, int t, int r, int b, HBRUSH brush)
{
    RECT rc = {l, t, r, b};
    FillRect(dc, &rc, brush);
}

static void paint_picture(HDC dc, int W, int H)
{
    video_rect dst, src;
    // The wide path is used only when the last presented frame really is wide. Otherwise
    // video_destination also chooses the source rectangle.
    if (cfg.aspect == 2 && presented_width == LOOP_WIDE_W) {
        video_destination_wide(&dst, W, H, cfg.scale);
        src = {0, 0, LOOP_WIDE_W, LOOP_ROWS};
    } else {
        video_destination(&dst, W, H, cfg.aspect, cfg.scale, &src);
    }
    HBRUSH bars = CreateSolidBrush(RGB(10, 12, 18));
    // Only the strips outside the picture are filled, one per side that has room.
    if (dst.left > 0)
        fill(dc, 0, 0, dst.left, H, bars);
    if (dst.right < W)
        fill(dc, dst.right, 0, W, H, bars);
    if (dst.top > 0)
        fill(dc, 0, 0, W, dst.top, bars);
    if (dst.bottom < H)
        fill(dc, 0, dst.bottom, W, H, bars);
    DeleteObject(bars);

    // Filter 1 selects halftone smoothing, which needs the brush origin reset that follows.
    SetStretchBltMode(dc, cfg.filter == 1 ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = presented_width;
    // The negative height makes the bitmap top-down, so row 0 of the framebuffer is drawn at the
    // top.
    bi.bmiHeader.biHeight = -LOOP_ROWS;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left, src.top,
                  src.right - src.left, src.bottom - src.top, presented_framebuffer, &bi, DIB_RGB_COLORS,
                  SRCCOPY);
}

static void paint_banner(HDC dc, int W, int H)
{
    if (!notification[0] || GetTickCount64() >= notification_until)
        return;
    // In play mode the banner spans the width minus 32-pixel margins. In the menu it starts at 42%
    // of the width, which is 537 for a width of 1280.
    RECT r = {play_mode() ? 32 : W * 42 / 100, H - 110, W - 32, H - 36};
    HBRUSH back = CreateSolidBrush(RGB(18, 22, 34));
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(252, 216, 0));
    HGDIOBJ old_brush = SelectObject(dc, back), old_pen = SelectObject(dc, outline);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 14, 14);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(back);
    DeleteObject(outline);
    // Created on first use and then kept.
    if (!notify_font)
        notify_font = CreateFontW(-15, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    HGDIOBJ old_font = SelectObject(dc, notify_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 245, 230));
    RECT text = {r.left + 16, r.top + 10, r.right - 16, r.bottom - 10};
    // A single line, cut with an ellipsis when too long; DT_NOPREFIX keeps an ampersand literal.
    DrawTextW(dc, notification, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old_font);
}

// Always validates the window, even while the settings page covers it.
static void paint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!preferences_active()) {
        RECT client;
        GetClientRect(w, &client);
        if (play_mode() && rom_ready)
            paint_picture(dc, client.right, client.bottom);
        else
            theme_render(dc, client.right, client.bottom, paused, active_framebuffer, rom_ready, slot);
        paint_banner(dc, client.right, client.bottom);
    }
    EndPaint(w, &ps);
}

// A deactivation takes the keyboard focus from the window's children, and
// an activation's default processing gives it to the window itself, where
// the settings page's keys never arrive. The child that had it is remembered
// and gets it back the first time the window itself takes the focus after
// that (on the activation, or on the restore when the window was activated
// minimised); when that control is gone while the settings page is open, the
// page takes it. The focus the window takes at any other time (the page
// gives it back on closing) stays.
static bool focus_taken;
static HWND focus_before_deactivation;

static void remember_focus(HWND w)
{
    HWND f = GetFocus();
    // Only a child of this window is remembered; otherwise nothing is restored later.
    focus_before_deactivation = f && IsChild(w, f) ? f : nullptr;
    focus_taken = true;
}

static void give_focus_back(HWND w)
{
    if (!focus_taken)
        return;
    focus_taken = false;
    HWND f = focus_before_deactivation;
    // The checks skip a control that was destroyed or hidden since the deactivation.
    if (f && IsChild(w, f) && IsWindowVisible(f))
        SetFocus(f);
    else if (preferences_active())
        preferences_focus();
}

static void create_buttons(HWND w, HINSTANCE instance)
{
    for (int i = 0; i < MENU_ENTRIES; i++)
        menu_buttons[i] = CreateWindowExW(0, L"BUTTON", MENU_LABELS[i], WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0,
                                          0, w, reinterpret_cast<HMENU>(INT_PTR(menu_ids[i])), instance, nullptr);
}

LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        main_window = w;
        choice_register(reinterpret_cast<CREATESTRUCTW*>(lp)->hInstance);
        create_buttons(w, reinterpret_cast<CREATESTRUCTW*>(lp)->hInstance);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // A zero width or height, as when minimised, skips the layout.
        if (LOWORD(lp) && HIWORD(lp)) {
            theme_layout(w, menu_buttons, MENU_ENTRIES);
            preferences_resize();
            repaint_all();
        }
        return 0;
    case WM_GETMINMAXINFO:
        // Dragging cannot shrink the window below 900x650.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{900, 650};
        return 0;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        int index = entry_of(int(item->CtlID));
        if (index < 0)
            index = 0;
        theme_button(item, index == menu_selection, index);
        // TRUE reports that the item was drawn.
        return TRUE;
    }
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE)
            remember_focus(w);
        // Continues to default processing, which gives the focus to the window itself on
        // activation.
        break;
    case WM_SETFOCUS:
        give_focus_back(w);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (key_down(msg, wp, lp))
            return 0;
        break;
    case WM_COMMAND: {
        int index = entry_of(LOWORD(wp));
        if (index < 0)
            break;
        // A click selects its entry before the command runs, so the highlight follows the mouse as
        // well as the keys.
        menu_selection = index;
        repaint_all();
        command(LOWORD(wp));
        return 0;
    }
    case PAGE_APPLIED:
        settings_applied();
        return 0;
    case PAGE_CLOSED:
        // Input is applied again from cfg whichever way the page closed.
        window_apply_input();
        update_menu_visibility();
        repaint_all();
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

HWND window_create(HINSTANCE instance)
{
    WNDCLASSW c = {};
    // The whole client area is redrawn on every resize.
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = window_proc;
    c.hInstance = instance;
    c.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The same colour as the banner background.
    c.hbrBackground = CreateSolidBrush(RGB(18, 22, 34));
    c.lpszClassName = MAIN_CLASS;
    RegisterClassW(&c);
    // Centred on the primary screen: a 1920x1080 screen gives x = 320 and y = 160.
    int x = (GetSystemMetrics(SM_CXSCREEN) - 1280) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - 760) / 2;
    // WS_CLIPCHILDREN keeps the window's own painting off its buttons.
    return CreateWindowExW(0, MAIN_CLASS, MAIN_TITLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, x, y, 1280,
                           760, nullptr, nullptr, instance, nullptr);
}
