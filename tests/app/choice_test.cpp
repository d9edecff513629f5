// The choice control message by message in a real window, and its painted
// fills sampled from WM_PRINTCLIENT.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "app/choice.h"

namespace {

// Drives the choice control through its window messages in a real parent. The fixture creates a
// popup parent whose procedure records every WM_COMMAND in s_commands, and a child control with ID
// 77, so a test can check both the control's replies and the notifications it sends up. The table
// test sends one message per step and checks the reply, the selection afterwards and the
// notification count. The paint test renders the control with WM_PRINTCLIENT into a top-down
// 32-bit bitmap and samples pixels against the control's colours.
struct command {
    WPARAM wp;
    LPARAM lp;
};
// Cleared by make and before each table step, so its size counts notifications since the last
// clear.
std::vector<command> s_commands;

LRESULT CALLBACK parent_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND) {
        s_commands.push_back({wp, lp});
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

const int ID = 77;

// SetUp builds a 100x32 control. TearDown destroys the parent, which also destroys the child
// control.
class Choice : public ::testing::Test {
protected:
    HWND parent = nullptr, control = nullptr;

    // Registers both classes once for the suite. A failed ASSERT here returns only from this
    // function.
    static void SetUpTestSuite()
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        ASSERT_TRUE(choice_register(instance));
        WNDCLASSW c = {};
        c.lpfnWndProc = parent_proc;
        c.hInstance = instance;
        c.lpszClassName = L"ChoiceTestParent";
        ASSERT_TRUE(RegisterClassW(&c));
    }

    void make(int width, int height)
    {
        parent = CreateWindowExW(0, L"ChoiceTestParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        control = CreateWindowExW(0, CHOICE_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, width, height,
                                  parent, HMENU(INT_PTR(ID)), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(control, nullptr);
        // Cleared after creation, so nothing the control sends while being created is counted.
        s_commands.clear();
    }
    void SetUp() override { make(100, 32); }
    void TearDown() override
    {
        if (parent)
            DestroyWindow(parent);
    }

    LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(control, msg, wp, lp); }
    void add(const wchar_t* text) { send(CB_ADDSTRING, 0, LPARAM(text)); }

    // The control painted through WM_PRINTCLIENT into a 32-bit bitmap.
    std::vector<COLORREF> print(int w, int h)
    {
        BITMAPINFO bi = {};
        // A negative height makes the bitmap top-down, so row y starts at index y * w, as every
        // sampler indexes it.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bmp);
        // The control must answer WM_PRINTCLIENT with 0.
        EXPECT_EQ(send(WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT), 0);
        // Makes sure pending GDI drawing has reached the bits before they are read.
        GdiFlush();
        std::vector<COLORREF> px(size_t(w * h));
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < px.size(); i++)
            px[i] = RGB(p[i] >> 16 & 0xFF, p[i] >> 8 & 0xFF, p[i] & 0xFF);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        return px;
    }
};

// Steps run in order, and each step starts from the state the earlier steps left.
TEST_F(Choice, MessageTableWithOneSelectionChangePerStep)
{
    const WPARAM selchange = MAKEWPARAM(ID, CBN_SELCHANGE);
    MSG enter = {control, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    MSG tab = {control, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    // The final check after the loop proves that the out-of-range CB_GETLBTEXT left the "Tres"
    // copied one step earlier untouched.
    static wchar_t text[32];
    HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    // One row gives a name, a message with its wParam and lParam, the expected reply, the expected
    // CB_GETCURSEL afterwards and the expected number of WM_COMMANDs it causes.
    struct step {
        const char* what;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT result;
        int selection;
        int commands;
    } steps[] = {
        {"empty count", CB_GETCOUNT, 0, 0, 0, -1, 0},
        {"empty selection", CB_GETCURSEL, 0, 0, -1, -1, 0},
        {"a key with no items", WM_KEYDOWN, VK_RIGHT, 0, 0, -1, 0},
        {"a click with no items", WM_LBUTTONDOWN, 0, MAKELPARAM(80, 5), 0, -1, 0},
        {"add 0", CB_ADDSTRING, 0, LPARAM(L"Um"), 0, -1, 0},
        {"add 1", CB_ADDSTRING, 0, LPARAM(L"Dois"), 1, -1, 0},
        {"add 2", CB_ADDSTRING, 0, LPARAM(L"Tres"), 2, -1, 0},
        {"count", CB_GETCOUNT, 0, 0, 3, -1, 0},
        {"set 2", CB_SETCURSEL, 2, 0, 2, 2, 0},
        {"Right wraps to 0", WM_KEYDOWN, VK_RIGHT, 0, 0, 0, 1},
        {"Left wraps to 2", WM_KEYDOWN, VK_LEFT, 0, 0, 2, 1},
        {"Up", WM_KEYDOWN, VK_UP, 0, 0, 1, 1},
        {"Down", WM_KEYDOWN, VK_DOWN, 0, 0, 2, 1},
        {"Space", WM_KEYDOWN, VK_SPACE, 0, 0, 0, 1},
        {"Enter", WM_KEYDOWN, VK_RETURN, 0, 0, 1, 1},
        {"another key", WM_KEYDOWN, 'A', 0, 0, 1, 0},
        {"click at 32 of 100 steps back", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(32, 5), 0, 0, 1},
        {"click at 33 of 100 steps forward", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(33, 5), 0, 1, 1},
        {"wheel away steps back", WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, 0, 0, 1},
        {"wheel toward steps forward", WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0, 0, 1, 1},
        {"text length", CB_GETLBTEXTLEN, 1, 0, 4, 1, 0},
        {"text length out of range", CB_GETLBTEXTLEN, 3, 0, CB_ERR, 1, 0},
        {"text", CB_GETLBTEXT, 2, LPARAM(text), 4, 1, 0},
        {"text out of range", CB_GETLBTEXT, WPARAM(-1), LPARAM(text), CB_ERR, 1, 0},
        {"set 5 of 3", CB_SETCURSEL, 5, 0, -1, -1, 0},
        {"then Right shows item 0", WM_KEYDOWN, VK_RIGHT, 0, 0, 0, 1},
        {"set font", WM_SETFONT, WPARAM(font), 0, 0, 0, 0},
        {"get font", WM_GETFONT, 0, 0, LRESULT(font), 0, 0},
        {"dialog code for Enter", WM_GETDLGCODE, VK_RETURN, LPARAM(&enter), DLGC_WANTARROWS | DLGC_WANTALLKEYS, 0, 0},
        {"dialog code for Tab", WM_GETDLGCODE, VK_TAB, LPARAM(&tab), DLGC_WANTARROWS, 0, 0},
        {"dialog code without a message", WM_GETDLGCODE, 0, 0, DLGC_WANTARROWS, 0, 0},
        {"erase background", WM_ERASEBKGND, 0, 0, 1, 0, 0},
        {"mouse move", WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, 0, 0},
        {"mouse leave", WM_MOUSELEAVE, 0, 0, 0, 0, 0},
        {"reset", CB_RESETCONTENT, 0, 0, 0, -1, 0},
        {"count after reset", CB_GETCOUNT, 0, 0, 0, -1, 0},
        {"a key after reset", WM_KEYDOWN, VK_LEFT, 0, 0, -1, 0},
        {"add after reset", CB_ADDSTRING, 0, LPARAM(L"Novo"), 0, -1, 0},
        {"font kept over reset", WM_GETFONT, 0, 0, LRESULT(font), -1, 0},
    };
    // Among the rows, an index past the count clears the selection, and the next Right then shows
    // item 0. In the 100-pixel control, x 32 steps back and x 33 steps forward. A wheel delta of
    // +120 steps back and -120 steps forward. Enter adds DLGC_WANTALLKEYS, while Tab gets arrows
    // only. The font survives CB_RESETCONTENT.
    for (const step& s : steps) {
        s_commands.clear();
        EXPECT_EQ(send(s.msg, s.wp, s.lp), s.result) << s.what;
        EXPECT_EQ(send(CB_GETCURSEL), s.selection) << s.what;
        // ASSERT, so a wrong count stops the loop before the per-command checks run.
        ASSERT_EQ(int(s_commands.size()), s.commands) << s.what;
        for (const command& c : s_commands) {
            // Each notification must be CBN_SELCHANGE with ID 77 in the low word and the control's
            // handle as lParam.
            EXPECT_EQ(c.wp, selchange) << s.what;
            EXPECT_EQ(c.lp, LPARAM(control)) << s.what;
        }
    }
    EXPECT_EQ(std::wstring(text), L"Tres");
}

// Focus starts on the parent, so only the click can move it to the control.
TEST_F(Choice, ClickTakesTheFocus)
{
    add(L"Um");
    add(L"Dois");
    SetFocus(parent);
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(90, 5));
    EXPECT_EQ(GetFocus(), control);
}

// CB_ADDSTRING must return each new index in order, past the list's initial capacity. CB_GETLBTEXT
// returns the copied length: 2 for "39" and "16".
TEST_F(Choice, ManyItemsGrowTheList)
{
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(send(CB_ADDSTRING, 0, LPARAM(std::to_wstring(i).c_str())), i);
    EXPECT_EQ(send(CB_GETCOUNT), 40);
    wchar_t text[8];
    EXPECT_EQ(send(CB_GETLBTEXT, 39, LPARAM(text)), 2);
    EXPECT_EQ(std::wstring(text), L"39");
    EXPECT_EQ(send(CB_GETLBTEXT, 16, LPARAM(text)), 2);
    EXPECT_EQ(std::wstring(text), L"16");
}

// Colours of the painted control.
const COLORREF BACK = RGB(18, 22, 34), FILL = RGB(26, 32, 50), LIT = RGB(38, 48, 72);
const COLORREF EDGE = RGB(64, 76, 110), GOLD = RGB(252, 216, 0), ARROW = RGB(160, 176, 210);

// Scans the half-open box x0 <= x < x1, y0 <= y < y1 for the colour c.
bool zone_has(const std::vector<COLORREF>& px, int w, int x0, int x1, int y0, int y1, COLORREF c)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (px[size_t(y * w + x)] == c)
                return true;
    return false;
}

// Pixels of the text zone (between the arrows, inside the outline) unlike the fill.
int text_pixels(const std::vector<COLORREF>& px, int w, int h, COLORREF fill)
{
    // Each arrow zone is three quarters of the height, but at least 18 pixels. At h 40 that gives
    // a = 30, so the text zone covers x 30 to 169 and y 2 to 36, beside the 30-pixel arrow zones
    // the test checks.
    int a = h * 3 / 4 < 18 ? 18 : h * 3 / 4, n = 0;
    for (int y = 2; y < h - 3; y++)
        for (int x = a; x < w - a; x++)
            n += px[size_t(y * w + x)] != fill;
    return n;
}

TEST_F(Choice, PaintedFillsFollowFocusAndHover)
{
    // Replaces the 100x32 fixture control with a 200x40 one, the size the samples assume.
    DestroyWindow(parent);
    make(200, 40);
    add(L"Um");
    add(L"Dois");
    const int w = 200, h = 40;
    // Focus goes to the parent first, so the first prints show the unfocused look.
    SetFocus(parent);

    std::vector<COLORREF> px = print(w, h);
    EXPECT_EQ(px[0], BACK) << "outside the rounded corner";
    // Index (h - 1) * w + w - 1 is the bottom-right pixel.
    EXPECT_EQ(px[size_t((h - 1) * w + w - 1)], BACK) << "the last row and column stay background";
    EXPECT_EQ(px[size_t(3 * w + w / 2)], FILL);
    EXPECT_EQ(px[size_t(0 * w + w / 2)], EDGE);
    EXPECT_EQ(px[size_t((h / 2) * w)], EDGE);
    EXPECT_TRUE(zone_has(px, w, 0, 30, 0, h, ARROW)) << "left arrow";
    EXPECT_TRUE(zone_has(px, w, w - 30, w, 0, h, ARROW)) << "right arrow";
    EXPECT_EQ(text_pixels(px, w, h, FILL), 0) << "no item shown while nothing is selected";

    send(CB_SETCURSEL, 1);
    px = print(w, h);
    EXPECT_GT(text_pixels(px, w, h, FILL), 20) << "the selected item is drawn";

    // (50, 10) lies over the control, so hover lights the fill and turns the arrows gold.
    send(WM_MOUSEMOVE, 0, MAKELPARAM(50, 10));
    px = print(w, h);
    EXPECT_EQ(px[size_t(3 * w + w / 2)], LIT) << "hover lights the fill";
    EXPECT_EQ(px[size_t(0 * w + w / 2)], EDGE) << "but not the outline";
    EXPECT_TRUE(zone_has(px, w, 0, 30, 0, h, GOLD)) << "hovered arrows are gold";
    send(WM_MOUSELEAVE);
    px = print(w, h);
    EXPECT_EQ(px[size_t(3 * w + w / 2)], FILL);

    // Focus alone lights the fill and turns the outline gold. No arrow pixel keeps its resting
    // colour.
    SetFocus(control);
    px = print(w, h);
    EXPECT_EQ(px[size_t(3 * w + w / 2)], LIT);
    EXPECT_EQ(px[size_t(0 * w + w / 2)], GOLD) << "focus outline";
    EXPECT_FALSE(zone_has(px, w, 0, 30, 0, h, ARROW));
}

}  // namespace
