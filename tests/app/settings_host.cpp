// A small program hosting the settings page for the end-to-end test: an
// owner window of 1280x720 that shows the menu screen while the page is
// closed, writes the page's messages to messages.log in its folder, applies
// the controller choice when the page closes and saves config.ini when the
// settings are applied, as the main window does. The page opens at start on
// the tab given as the first argument (default 2) and again on F2; Escape
// with the page closed ends the program.
#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <cwchar>
#include "app/choice.h"
#include "app/input.h"
#include "app/paths.h"
#include "app/settings_page.h"
#include "app/theme.h"

static void log_message(const char* text)
{
    wchar_t path[CFG_PATH_UNITS];
    std::swprintf(path, CFG_PATH_UNITS, L"%ls\\messages.log", root_dir);
    if (FILE* f = _wfopen(path, L"ab")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

static void apply_controller()
{
    input_select(cfg.device);
    input_configure(cfg.buttons);
    input_set_deadzone(cfg.deadzone);
}

static LRESULT CALLBACK host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case PAGE_APPLIED:
        log_message("0x8014");
        preferences_save(&cfg, ini_path, nullptr);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case PAGE_CLOSED:
        log_message("0x8015");
        apply_controller();
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_F2)
            preferences_open(w, &cfg, 2);
        else if (wp == VK_ESCAPE && !preferences_active())
            DestroyWindow(w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        if (!preferences_active())
            theme_render(dc, r.right, r.bottom, false, nullptr, false, 1);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    paths_init();
    preferences_load(&cfg, ini_path);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int tab = argc > 1 ? _wtoi(argv[1]) : 2;
    LocalFree(argv);
    choice_register(instance);
    input_init();
    apply_controller();
    theme_init(asset_dir);

    WNDCLASSW c = {};
    c.lpfnWndProc = host_proc;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = L"SettingsHost";
    RegisterClassW(&c);
    HWND w = CreateWindowExW(0, L"SettingsHost", L"SettingsHost", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1280, 720,
                             nullptr, nullptr, instance, nullptr);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    preferences_open(w, &cfg, tab);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        input_update();
        if (preferences_route(&m))
            continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    theme_close();
    input_close();
    return 0;
}
