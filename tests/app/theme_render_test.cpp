// The menu screen painted into a bitmap and sampled: its fills at the design
// size and scaled, the logo decoded from a PNG made here and fitted into its
// box with its alpha, the black box without a usable logo, the thumbnail only
// while paused, and the owner-drawn buttons.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
#include <string>
#include <vector>
#include "app/theme.h"
#include "tests/app/paint_probe.h"
#include "tests/app/temp_folder.h"

namespace {

// Exact colours the render must produce; samples compare COLORREF values directly, so a palette
// change in the theme must be mirrored here.
const COLORREF BACKGROUND = RGB(5, 10, 18), PANEL = RGB(12, 24, 43), STRIPE = RGB(0, 165, 235);
const COLORREF BLACK = RGB(0, 0, 0), LOGO_RED = RGB(200, 30, 30), GREEN = RGB(0, 192, 0);

// A temporary program folder; its assets folder need not exist.
class Theme : public ::testing::Test {
protected:
    std::wstring dir, assets;
    void SetUp() override
    {
        dir = temp_folder(L"theme");
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_FALSE(dir.empty());
        assets = dir + L"\\assets";
    }
    // theme_close runs before the file is deleted; only png.png is removed, so RemoveDirectoryW
    // succeeds only when nothing else was left in the folder.
    void TearDown() override
    {
        theme_close();
        DeleteFileW((dir + L"\\png.png").c_str());
        RemoveDirectoryW(dir.c_str());
    }

    // png.png of w x h through the imaging component's encoder: the left
    // half opaque LOGO_RED, the right half fully transparent.
    void write_logo(int w, int h)
    {
        // COM is initialised and uninitialised around each encode, so write_logo can be called
        // several times in one test.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        IWICImagingFactory* factory = nullptr;
        IWICStream* stream = nullptr;
        IWICBitmapEncoder* encoder = nullptr;
        IWICBitmapFrameEncode* frame = nullptr;
        IPropertyBag2* props = nullptr;
        // Pixels start as zero, fully transparent, and only the left w / 2 columns are painted;
        // for odd w the middle column stays transparent.
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w / 2; x++) {
                uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                p[0] = 30, p[1] = 30, p[2] = 200, p[3] = 255;  // B, G, R, A
            }
        // SetPixelFormat may replace the request with the nearest format the encoder supports, so
        // the chain also checks it stayed 32bppBGRA before writing BGRA bytes.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        std::wstring path = dir + L"\\png.png";
        // The && chain stops at the first failing step, leaving later interface pointers null.
        bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
                  SUCCEEDED(factory->CreateStream(&stream)) &&
                  SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
                  SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
                  SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
                  SUCCEEDED(encoder->CreateNewFrame(&frame, &props)) && SUCCEEDED(frame->Initialize(props)) &&
                  SUCCEEDED(frame->SetSize(UINT(w), UINT(h))) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
                  format == GUID_WICPixelFormat32bppBGRA &&
                  SUCCEEDED(frame->WritePixels(UINT(h), UINT(w) * 4, UINT(pixels.size()), pixels.data())) &&
                  SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
        // Releases in reverse order of creation, skipping any object that was never made.
        for (IUnknown* u : std::initializer_list<IUnknown*>{props, frame, encoder, stream, factory})
            if (u)
                u->Release();
        CoUninitialize();
        // Asserted only after cleanup, so a failed encode still releases its objects and calls
        // CoUninitialize.
        ASSERT_TRUE(ok) << "the test's PNG encoder";
    }
};

TEST_F(Theme, FillsAtTheDesignSize)
{
    // Without a logo theme_init returns false, yet rendering goes ahead.
    EXPECT_FALSE(theme_init(assets.c_str()));
    paint_probe p(1280, 720);
    theme_render(p.dc, 1280, 720, false, nullptr, false, 1);
    // At 1280x720 the panel ends at column 507, the stripe covers 508..511 and the logo box
    // 550..1239 by 125..389.
    struct {
        int x, y;
        COLORREF c;
        const char* what;
    } samples[] = {
        {1270, 10, BACKGROUND, "background"},   {1270, 710, BACKGROUND, "background bottom right"},
        {20, 200, PANEL, "left panel"},         {20, 715, PANEL, "left panel to the bottom"},
        {507, 300, PANEL, "panel's last column"}, {508, 300, STRIPE, "stripe's first column"},
        {511, 5, STRIPE, "stripe's last column"}, {512, 300, BACKGROUND, "right of the stripe"},
        {550, 125, BLACK, "logo box corner"},   {1239, 389, BLACK, "logo box far corner"},
        {549, 200, BACKGROUND, "left of the logo box"}, {1240, 200, BACKGROUND, "right of the logo box"},
        {700, 124, BACKGROUND, "above the logo box"},   {700, 390, BACKGROUND, "below the logo box"},
        {1100, 600, BACKGROUND, "no thumbnail while not paused"},
    };
    for (const auto& s : samples)
        EXPECT_EQ(p.at(s.x, s.y), s.c) << s.what;
    // 690 x 265 is the area from (550, 125) to (1240, 390), so count treats its right and bottom
    // bounds as exclusive, in line with the single samples above.
    EXPECT_EQ(p.count(550, 125, 1240, 390, BLACK), 690 * 265) << "without a logo the whole box is black";
    // Text only needs some pixels of its colour inside its region, not an exact count.
    EXPECT_GT(p.count(60, 35, 470, 100, RGB(255, 245, 230)), 50) << "the title is drawn";
    EXPECT_GT(p.count(60, 652, 480, 674, RGB(252, 216, 0)), 20) << "the status line is drawn";
}

TEST_F(Theme, FillsScaledToHalfSize)
{
    // The return value is ignored; only the fills are checked.
    theme_init(assets.c_str());
    paint_probe p(640, 360);
    theme_render(p.dc, 640, 360, false, nullptr, false, 1);
    // At half size the four-column stripe (508..511) becomes two columns, 254 and 255.
    EXPECT_EQ(p.at(253, 100), PANEL);
    EXPECT_EQ(p.at(254, 100), STRIPE);
    EXPECT_EQ(p.at(255, 100), STRIPE);
    EXPECT_EQ(p.at(256, 100), BACKGROUND);
    EXPECT_EQ(p.count(275, 63, 620, 195, BLACK), 345 * 132) << "logo box (275, 63) to (620, 195)";
    EXPECT_EQ(p.at(274, 100), BACKGROUND);
    EXPECT_EQ(p.at(620, 100), BACKGROUND);
}

TEST_F(Theme, LogoIsFittedCentredAndBlended)
{
    // The logo area is 565..1225 by 145..370; the width ratio 0.66 is smaller than 225 / 200, so
    // width governs and the image becomes 660 x 132, with the 93 rows of slack split to start it
    // at row 191.
    write_logo(1000, 200);
    ASSERT_TRUE(theme_init(assets.c_str()));
    paint_probe p(1280, 720);
    theme_render(p.dc, 1280, 720, false, nullptr, false, 1);
    // 660 x 225 box: s = 0.66, so 660 x 132 at (565, 145 + 46).
    EXPECT_EQ(p.at(600, 190), BLACK) << "above the logo";
    EXPECT_EQ(p.at(600, 191), LOGO_RED) << "the logo's first row";
    EXPECT_EQ(p.at(600, 322), LOGO_RED) << "the logo's last row";
    EXPECT_EQ(p.at(600, 323), BLACK) << "below the logo";
    EXPECT_EQ(p.at(565, 250), LOGO_RED) << "the logo's first column";
    EXPECT_EQ(p.at(564, 250), BLACK);
    // The opaque half spans columns 565..894 and the transparent half 895..1224; both counted
    // rectangles keep clear of the seam and the outer edges.
    EXPECT_EQ(p.count(570, 195, 880, 320, LOGO_RED), 310 * 125) << "the opaque half";
    EXPECT_EQ(p.count(910, 191, 1225, 323, BLACK), 315 * 132) << "the transparent half shows the box";
}

TEST_F(Theme, UnusableLogoLeavesTheBlackBox)
{
    // A file that is not an image, and valid PNGs one pixel past 8192 in either dimension; each
    // must leave theme_init false and the box fully black.
    struct {
        const char* what;
        int w, h;
        const char* bytes;
    } cases[] = {
        {"not an image", 0, 0, "not a picture"},
        {"wider than 8192", 8193, 1, nullptr},
        {"taller than 8192", 1, 8193, nullptr},
    };
    for (const auto& c : cases) {
        if (c.bytes) {
            FILE* f = _wfopen((dir + L"\\png.png").c_str(), L"wb");
            ASSERT_NE(f, nullptr);
            std::fputs(c.bytes, f);
            std::fclose(f);
        } else {
            write_logo(c.w, c.h);
        }
        EXPECT_FALSE(theme_init(assets.c_str())) << c.what;
        paint_probe p(1280, 720);
        theme_render(p.dc, 1280, 720, false, nullptr, false, 1);
        EXPECT_EQ(p.count(550, 125, 1240, 390, BLACK), 690 * 265) << c.what;
        // Closed inside the loop so each case starts from a fresh init; TearDown closes the final
        // one.
        theme_close();
    }
    // The largest size still loads.
    write_logo(8192, 1);
    // 8192 x 1 shows the size limit is inclusive.
    EXPECT_TRUE(theme_init(assets.c_str()));
}

TEST_F(Theme, ThumbnailOnlyWhilePausedWithAFrame)
{
    theme_init(assets.c_str());
    // Every pixel holds the same value, so any sample inside the thumbnail should come out GREEN.
    std::vector<uint32_t> frame(256 * 240, 0xFF00C000);
    struct {
        bool paused;
        const uint32_t* frame;
        COLORREF inside, edge;
    } cases[] = {
        {true, frame.data(), GREEN, PANEL},
        {false, frame.data(), BACKGROUND, BACKGROUND},
        {true, nullptr, BACKGROUND, BACKGROUND},
    };
    for (const auto& c : cases) {
        paint_probe p(1280, 720);
        theme_render(p.dc, 1280, 720, c.paused, c.frame, true, 2);
        EXPECT_EQ(p.at(1140, 640), c.inside) << c.paused;
        EXPECT_EQ(p.at(1030, 575), c.edge) << "the frame's border";
        EXPECT_EQ(p.at(1033, 578), c.edge) << "inset by 4";
        if (c.inside == GREEN) {
            // 212 x 117 is smaller than the 256 x 240 frame, so the frame is scaled down to fill
            // the inset box.
            EXPECT_EQ(p.count(1034, 579, 1246, 696, GREEN), 212 * 117) << "the frame fills the inset box";
            EXPECT_EQ(p.at(1250, 640), BACKGROUND);
        }
    }
}

// Default handling only; the test parent needs no behaviour of its own.
LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Registers the class once per process; a failed registration leaves registered false, so the next
// call tries again and CreateWindowExW returns null meanwhile.
HWND make_parent(int w, int h)
{
    static bool registered;
    if (!registered) {
        WNDCLASSW c = {};
        c.lpfnWndProc = plain_proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"ThemeTestParent";
        registered = RegisterClassW(&c) != 0;
    }
    return CreateWindowExW(0, L"ThemeTestParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST_F(Theme, ButtonFillsAndLayout)
{
    theme_init(assets.c_str());
    HWND parent = make_parent(640, 360);
    ASSERT_NE(parent, nullptr);
    HWND buttons[THEME_BUTTONS];
    for (int i = 0; i < THEME_BUTTONS; i++)
        buttons[i] = CreateWindowExW(0, L"BUTTON", L"Sair", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 0, parent,
                                     HMENU(INT_PTR(100 + i)), GetModuleHandleW(nullptr), nullptr);
    // theme_layout places the buttons; the first and last are then checked against
    // theme_button_box at the parent's size, after mapping their screen rectangles into the
    // parent's client coordinates.
    theme_layout(parent, buttons, THEME_BUTTONS);
    for (int i : {0, 9}) {
        RECT r;
        GetWindowRect(buttons[i], &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        theme_box want = theme_button_box(i, 640, 360);
        EXPECT_EQ(r.left, want.left) << i;
        EXPECT_EQ(r.top, want.top) << i;
        EXPECT_EQ(r.right, want.right) << i;
        EXPECT_EQ(r.bottom, want.bottom) << i;
    }

    // A selected or focused button draws red with a gold outline; otherwise, ODS_DISABLED
    // included, it is panel colour throughout.
    const COLORREF RED = RGB(185, 36, 42), GOLD = RGB(252, 216, 0);
    struct {
        bool selected;
        UINT state;
        COLORREF fill, edge;
    } cases[] = {
        {false, 0, PANEL, PANEL},
        {true, 0, RED, GOLD},
        {false, ODS_FOCUS, RED, GOLD},
        {false, ODS_DISABLED, PANEL, PANEL},
    };
    for (const auto& c : cases) {
        paint_probe p(200, 34);
        // A hand-built DRAWITEMSTRUCT aimed at the probe's DC stands in for WM_DRAWITEM, so
        // theme_button draws without a real paint cycle.
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.hwndItem = buttons[3];
        item.hDC = p.dc;
        item.rcItem = RECT{0, 0, 200, 34};
        item.itemState = c.state;
        theme_button(&item, c.selected, 3);
        // Columns 0 and 1 sample the outline and column 2 the fill, and at the far corner 199,33
        // is outline and 197,31 fill, so the outline is two pixels wide on the sampled sides.
        EXPECT_EQ(p.at(0, 0), c.edge) << c.selected << " " << c.state;
        EXPECT_EQ(p.at(1, 17), c.edge) << "two pixels of outline";
        EXPECT_EQ(p.at(199, 33), c.edge);
        EXPECT_EQ(p.at(2, 17), c.fill) << c.selected << " " << c.state;
        EXPECT_EQ(p.at(197, 31), c.fill);
    }
    // Destroying the parent also destroys its child buttons.
    DestroyWindow(parent);
}

}  // namespace
