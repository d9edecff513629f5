/*
 * Implements a button-like Win32 control that holds a list of strings and shows one of them
 * between two arrows. choice_register must run before any window of CHOICE_CLASS is created. Each
 * window gets a choice_state, allocated on WM_CREATE, kept in GWLP_USERDATA and freed on
 * WM_NCDESTROY. The combo-box messages edit the list and the selection directly. Keys, clicks and
 * the wheel go through adjust, which wraps the selection, repaints and notifies the parent. Every
 * repaint, from WM_PAINT or WM_PRINTCLIENT, is composed off screen by paint and copied to the
 * target in one step.
 */
#include "app/choice.h"
#include <windowsx.h>
#include <cstdlib>
#include <cstring>
#include <cwchar>

const wchar_t CHOICE_CLASS[] = L"OxloChoice";

// Per-window state; texts holds count owned copies in an array with room for capacity pointers.
struct choice_state {
    wchar_t** texts;
    int count;
    int capacity;
    int selection;  // -1: none
    bool hover;
    // Set by WM_SETFONT and never deleted here; the sender keeps owning it.
    HFONT font;
};

// Frees every copy and the array and clears the selection, leaving the state empty but still
// usable by later adds.
static void clear(choice_state* s)
{
    for (int i = 0; i < s->count; i++)
        std::free(s->texts[i]);
    std::free(s->texts);
    s->texts = nullptr;
    s->count = 0;
    s->capacity = 0;
    s->selection = -1;
}

static LRESULT add(choice_state* s, const wchar_t* text)
{
    if (!text)
        text = L"";
    if (s->count == s->capacity) {
        // Capacity goes 0, 16, 32, 64 and so on; when realloc fails, the old array and count stay
        // untouched.
        int grown = s->capacity ? s->capacity * 2 : 16;
        void* bigger = std::realloc(s->texts, sizeof(wchar_t*) * size_t(grown));
        if (!bigger)
            return CB_ERRSPACE;
        s->texts = static_cast<wchar_t**>(bigger);
        s->capacity = grown;
    }
    // Copies the text with its terminator, so the caller's buffer need not outlive CB_ADDSTRING.
    size_t n = std::wcslen(text) + 1;
    wchar_t* copy = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
    if (!copy)
        return CB_ERRSPACE;
    std::memcpy(copy, text, n * sizeof(wchar_t));
    s->texts[s->count] = copy;
    // Returns the new item's index, as CB_ADDSTRING does on a combo box.
    return s->count++;
}

static void adjust(HWND w, choice_state* s, int step)
{
    if (s->count == 0)
        return;
    // Adding count keeps the sum non-negative before the modulo, so stepping wraps both ways. With
    // 3 items, 0 and -1 give 2, and 2 and +1 give 0. No selection (-1) with +1 gives 0.
    s->selection = (s->selection + step + s->count) % s->count;
    InvalidateRect(w, nullptr, FALSE);
    HWND parent = GetParent(w);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), CBN_SELCHANGE), LPARAM(w));
}

// Takes the rectangle by value so DrawTextW's use of it never reaches the caller.
static void draw_centred(HDC dc, const wchar_t* text, RECT r, UINT extra)
{
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | extra);
}

// Composes the control off screen and copies it to dc.
static void paint(HWND w, choice_state* s, HDC target)
{
    RECT client;
    GetClientRect(w, &client);
    int cw = client.right, ch = client.bottom;
    // A minimised or zero-sized control has nothing to draw.
    if (cw <= 0 || ch <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, cw, ch);
    if (!dc || !bitmap) {
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        return;
    }
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    bool focused = GetFocus() == w;
    bool lit = focused || s->hover;

    HBRUSH back = CreateSolidBrush(RGB(18, 22, 34));
    FillRect(dc, &client, back);
    DeleteObject(back);

    HBRUSH fill = CreateSolidBrush(lit ? RGB(38, 48, 72) : RGB(26, 32, 50));
    HPEN outline = CreatePen(PS_SOLID, 1, focused ? RGB(252, 216, 0) : RGB(64, 76, 110));
    HGDIOBJ old_brush = SelectObject(dc, fill);
    HGDIOBJ old_pen = SelectObject(dc, outline);
    RoundRect(dc, 0, 0, cw - 1, ch - 1, 10, 10);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(outline);
    DeleteObject(fill);

    // Width of each arrow column is three quarters of the height, at least 18 pixels. A
    // 40-pixel-high control gives 30, and the item text then gets the span from x=30 to cw-30.
    int a = ch * 3 / 4;
    if (a < 18)
        a = 18;
    // The previous font is restored only when one was selected.
    HGDIOBJ old_font = s->font ? SelectObject(dc, s->font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    if (s->selection >= 0 && s->selection < s->count) {
        SetTextColor(dc, RGB(250, 246, 235));
        // Long item text is cut with an ellipsis instead of running under the arrows.
        draw_centred(dc, s->texts[s->selection], RECT{a, 0, cw - a, ch}, DT_END_ELLIPSIS);
    }
    SetTextColor(dc, lit ? RGB(252, 216, 0) : RGB(160, 176, 210));
    // U+25C0 and U+25B6 are the left- and right-pointing triangles used as arrows.
    draw_centred(dc, L"\x25C0", RECT{0, 0, a, ch}, 0);
    draw_centred(dc, L"\x25B6", RECT{cw - a, 0, cw, ch}, 0);
    if (old_font)
        SelectObject(dc, old_font);

    // The composed image reaches the target in one copy, so the control is never seen half drawn.
    BitBlt(target, 0, 0, cw, ch, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

static LRESULT CALLBACK procedure(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    choice_state* s = reinterpret_cast<choice_state*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    // Messages before WM_CREATE, such as WM_NCCREATE, find no state and go to DefWindowProcW.
    if (msg == WM_CREATE) {
        s = static_cast<choice_state*>(std::calloc(1, sizeof(choice_state)));
        // Returning -1 from WM_CREATE makes window creation fail.
        if (!s)
            return -1;
        s->selection = -1;
        SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(s));
        return 0;
    }
    if (!s)
        return DefWindowProcW(w, msg, wp, lp);
    switch (msg) {
    case CB_ADDSTRING:
        return add(s, reinterpret_cast<const wchar_t*>(lp));
    case CB_GETCOUNT:
        return s->count;
    case CB_GETCURSEL:
        return s->selection;
    case CB_SETCURSEL:
        // Any index outside 0..count-1, including -1, clears the selection; unlike adjust, no
        // CBN_SELCHANGE goes to the parent.
        s->selection = int(wp) >= 0 && int(wp) < s->count ? int(wp) : -1;
        InvalidateRect(w, nullptr, FALSE);
        return s->selection;
    case CB_GETLBTEXT: {
        int i = int(wp);
        if (i < 0 || i >= s->count)
            return CB_ERR;
        size_t n = std::wcslen(s->texts[i]);
        // With a null buffer, only the length (without terminator) is returned.
        if (lp)
            std::memcpy(reinterpret_cast<wchar_t*>(lp), s->texts[i], (n + 1) * sizeof(wchar_t));
        return LRESULT(n);
    }
    case CB_GETLBTEXTLEN: {
        int i = int(wp);
        if (i < 0 || i >= s->count)
            return CB_ERR;
        return LRESULT(std::wcslen(s->texts[i]));
    }
    case CB_RESETCONTENT:
        clear(s);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wp);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS;
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        // Enter is claimed only for its own key-down, so it steps the selection instead of
        // pressing the dialog's default button; other keys keep their dialog meaning.
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        switch (wp) {
        case VK_LEFT:
        case VK_UP:
            adjust(w, s, -1);
            return 0;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_SPACE:
        case VK_RETURN:
            adjust(w, s, +1);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN: {
        SetFocus(w);
        RECT r;
        GetClientRect(w, &r);
        // The left third of the width steps back and the rest steps forward: at 300 pixels wide, x
        // below 100 means -1.
        adjust(w, s, GET_X_LPARAM(lp) < r.right / 3 ? -1 : +1);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Turning the wheel away from the user selects the previous item.
        adjust(w, s, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -1 : +1);
        return 0;
    case WM_MOUSEMOVE: {
        if (!s->hover) {
            s->hover = true;
            InvalidateRect(w, nullptr, FALSE);
        }
        // TME_LEAVE is requested on every move because each WM_MOUSELEAVE ends the tracking.
        TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, w, 0};
        TrackMouseEvent(&t);
        return 0;
    }
    case WM_MOUSELEAVE:
        s->hover = false;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        paint(w, s, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paint(w, s, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        // Background erase is skipped because paint covers every pixel itself.
        return 1;
    case WM_NCDESTROY:
        clear(s);
        std::free(s);
        // Zeroing the pointer sends any later message to DefWindowProcW instead of the freed
        // state.
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

bool choice_register(HINSTANCE instance)
{
    WNDCLASSW c = {};
    c.lpfnWndProc = procedure;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, IDC_HAND);
    // No class brush is set: the control paints its own background.
    c.hbrBackground = nullptr;
    c.lpszClassName = CHOICE_CLASS;
    return RegisterClassW(&c) != 0;
}
