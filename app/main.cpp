// The desktop program's entry point. For now it opens the main window with
// the stored preferences and the wave output, paints the picture area by the
// stored aspect and scale, and runs the paced loop; the game comes with the
// runtime's front-end interface.
#include <windows.h>
#include <mmsystem.h>
#include <cwchar>
#include "app/choice.h"
#include "app/clock.h"
#include "app/pacing.h"
#include "app/present.h"
#include "app/settings.h"
#include "app/wave_out.h"

static wchar_t root_dir[CFG_PATH_UNITS];
static wchar_t ini_path[CFG_PATH_UNITS];

static void paint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    video_rect dst, src;
    video_destination(&dst, client.right, client.bottom, cfg.aspect, cfg.scale, &src);
    HBRUSH bars = CreateSolidBrush(RGB(10, 12, 18));
    FillRect(dc, &client, bars);
    DeleteObject(bars);
    RECT picture = {dst.left, dst.top, dst.right, dst.bottom};
    FillRect(dc, &picture, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w, &ps);
}

static LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        choice_register(reinterpret_cast<CREATESTRUCTW*>(lp)->hInstance);
        return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{900, 650};
        return 0;
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    GetModuleFileNameW(nullptr, root_dir, CFG_PATH_UNITS);
    if (wchar_t* cut = std::wcsrchr(root_dir, L'\\'))
        *cut = 0;
    std::swprintf(ini_path, CFG_PATH_UNITS, L"%ls\\config.ini", root_dir);
    preferences_load(&cfg, ini_path);

    WNDCLASSW c = {};
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = window_proc;
    c.hInstance = instance;
    c.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = CreateSolidBrush(RGB(18, 22, 34));
    c.lpszClassName = L"OxloRecompWindow";
    RegisterClassW(&c);
    int x = (GetSystemMetrics(SM_CXSCREEN) - 1280) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - 760) / 2;
    CreateWindowExW(0, c.lpszClassName, L"Quillorn Vudazivezo \x00B7 v1.6.0",
                    WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, x, y, 1280, 760, nullptr, nullptr,
                    instance, nullptr);
    audio_open();

    double base = double(clock_now());
    timeBeginPeriod(1);
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                audio_close();
                timeEndPeriod(1);
                return 0;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        double target = pacing_target(base, clock_source.frequency);
        while (double(clock_now()) < target)
            Sleep(1);
        base = pacing_next_base(target, clock_now(), clock_source.frequency);
    }
}
