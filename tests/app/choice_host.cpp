// A small program hosting one choice control for the end-to-end test: the
// window's background shows the selection (red, green, blue), so screenshots
// prove that real key presses and clicks reach the control and its parent.
// Escape ends the program.
#include <windows.h>
#include "app/choice.h"

// Hosts one choice control with three items and item 0 selected in a 400x200 popup, then runs a
// message loop. host_proc repaints the whole client area on each CBN_SELCHANGE from the control.
// Its background fill asks the control for its selection with CB_GETCURSEL and paints COLOURS at
// that index.
static HWND s_choice;
// Same order as ITEMS, so item i paints COLOURS[i].
static const COLORREF COLOURS[3] = {RGB(200, 40, 40), RGB(40, 200, 40), RGB(40, 40, 200)};

static LRESULT CALLBACK host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        // Erase set to TRUE so the repaint goes through WM_ERASEBKGND, where the colour is chosen.
        if (HIWORD(wp) == CBN_SELCHANGE)
            InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(w, &r);
        LRESULT i = SendMessageW(s_choice, CB_GETCURSEL, 0, 0);
        // CB_ERR (-1) or any index past the three colours paints black.
        HBRUSH b = CreateSolidBrush(i >= 0 && i < 3 ? COLOURS[i] : RGB(0, 0, 0));
        FillRect(HDC(wp), &r, b);
        DeleteObject(b);
        // Nonzero tells Windows the background is erased.
        return 1;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    choice_register(instance);
    WNDCLASSW c = {};
    c.lpfnWndProc = host_proc;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = L"ChoiceHost";
    RegisterClassW(&c);
    // WS_CLIPCHILDREN keeps the background fill off the control's area.
    HWND w = CreateWindowExW(0, L"ChoiceHost", L"ChoiceHost", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 400, 200,
                             nullptr, nullptr, instance, nullptr);
    s_choice = CreateWindowExW(0, CHOICE_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 50, 60, 300, 48, w,
                               HMENU(INT_PTR(10)), instance, nullptr);
    static const wchar_t* const ITEMS[3] = {L"Vermelho", L"Verde", L"Azul"};
    for (const wchar_t* t : ITEMS)
        SendMessageW(s_choice, CB_ADDSTRING, 0, LPARAM(t));
    SendMessageW(s_choice, CB_SETCURSEL, 0, 0);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    SetFocus(s_choice);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // Escape is caught before dispatch for every window of the thread, so it ends the program
        // even while the control has the focus. DestroyWindow leads to WM_DESTROY and
        // PostQuitMessage, and GetMessageW then returns 0.
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            DestroyWindow(w);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
