// The menu screen on Windows: the logo decoded by the imaging component,
// the screen composed on an off-screen canvas with GDI, the owner-drawn
// menu buttons.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
#include <cwchar>
#include "app/theme.h"

// The logo and its pixel size are set by theme_init and deleted by theme_close. theme_gallery
// tests logo_bitmap before using the size.
static HBITMAP logo_bitmap;
static int logo_w, logo_h;
// True only when CoInitializeEx succeeded, so theme_close calls CoUninitialize just to balance it.
static bool com_started;

// The off-screen canvas: a memory DC, its bitmap, the object the bitmap displaced, and the size it
// was built for. The fonts are built for that height too. prepare builds all of these together,
// and free_canvas frees them together.
static HDC canvas_dc;
static HBITMAP canvas_bitmap;
static HGDIOBJ canvas_old;
static int canvas_w, canvas_h;
static HFONT fonts[THEME_FONTS];

// COLORREF holds red in its low byte, so the 0xRRGGBB value is split and reordered.
static COLORREF colour(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

static const wchar_t* wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

// Nulls the pointer, so a second call does nothing.
template <class T> static void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The logo as a 32-bit top-down bitmap with premultiplied alpha, or none.
static HBITMAP load_logo(const wchar_t* path, int* w, int* h)
{
    // The && chain stops at the first failed step. Every interface starts null, so the releases
    // below are right whichever step failed.
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    HBITMAP bitmap = nullptr;
    UINT bw = 0, bh = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                     &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&bw, &bh)) && bw >= 1 && bw <= 8192 && bh >= 1 && bh <= 8192) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = LONG(bw);
        // A negative height makes the bitmap top-down, matching the row order of CopyPixels. The
        // stride is bw * 4; at the 8192 limit the copy is 268,435,456 bytes, which fits a UINT.
        bi.bmiHeader.biHeight = -LONG(bh);
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        // A failed copy leaves the bitmap blank.
        if (bitmap && bits)
            converter->CopyPixels(nullptr, bw * 4, bw * 4 * bh, static_cast<BYTE*>(bits));
        *w = int(bw);
        *h = int(bh);
    }
    release(converter);
    release(frame);
    release(decoder);
    release(factory);
    return bitmap;
}

bool theme_init(const wchar_t* asset_dir)
{
    // The imaging factory below is created through COM, which must be started on this thread
    // first.
    HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    com_started = SUCCEEDED(started);
    static wchar_t path[32768];
    // The logo is looked for in the parent of the asset folder.
    std::swprintf(path, 32768, L"%ls\\..\\png.png", asset_dir);
    logo_bitmap = load_logo(path, &logo_w, &logo_h);
    return logo_bitmap != nullptr;
}

static void free_canvas()
{
    if (canvas_dc) {
        // The original object is put back before DeleteDC, so the canvas bitmap is no longer
        // selected when it is deleted.
        SelectObject(canvas_dc, canvas_old);
        DeleteDC(canvas_dc);
    }
    if (canvas_bitmap)
        DeleteObject(canvas_bitmap);
    canvas_dc = nullptr;
    canvas_bitmap = nullptr;
    canvas_old = nullptr;
    // A zero size together with a null DC makes the next prepare rebuild everything.
    canvas_w = canvas_h = 0;
    for (HFONT& f : fonts) {
        if (f)
            DeleteObject(f);
        f = nullptr;
    }
}

// Frees the logo and the canvas first, then ends COM, which the logo loading needed.
void theme_close()
{
    if (logo_bitmap)
        DeleteObject(logo_bitmap);
    logo_bitmap = nullptr;
    free_canvas();
    if (com_started)
        CoUninitialize();
    com_started = false;
}

// The canvas and the fonts for a client of w x h; rebuilt when the size changes.
static void prepare(HDC dc, int w, int h)
{
    if (canvas_dc && w == canvas_w && h == canvas_h)
        return;
    free_canvas();
    canvas_w = w;
    canvas_h = h;
    // Made compatible with the window's DC, so the canvas has the screen's format rather than a
    // memory DC's default one-bit bitmap.
    canvas_dc = CreateCompatibleDC(dc);
    canvas_bitmap = CreateCompatibleBitmap(dc, w, h);
    if (canvas_dc && canvas_bitmap)
        canvas_old = SelectObject(canvas_dc, canvas_bitmap);
    for (int i = 0; i < THEME_FONTS; i++) {
        const theme_font_spec& f = THEME_FONT_SPECS[i];
        // A negative height asks for character height rather than cell height, the unit the spec
        // table uses.
        fonts[i] = CreateFontW(-theme_font_height(f.height, h), 0, 0, 0, f.weight, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, wide(f.face));
    }
}

void theme_layout(HWND window, HWND* buttons, int count)
{
    RECT client;
    GetClientRect(window, &client);
    // A minimized or empty client gets no layout and no canvas.
    if (client.right <= 0 || client.bottom <= 0)
        return;
    for (int i = 0; i < count; i++) {
        theme_box b = theme_button_box(i, client.right, client.bottom);
        SetWindowPos(buttons[i], nullptr, b.left, b.top, b.right - b.left, b.bottom - b.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    // prepare needs a reference DC; this is also where the fonts used by theme_button are made, so
    // buttons need a layout before they are drawn.
    HDC dc = GetDC(window);
    prepare(dc, client.right, client.bottom);
    ReleaseDC(window, dc);
}

static void fill(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

static void text(HDC dc, const wchar_t* s, RECT r, HFONT font, COLORREF c, UINT format)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, c);
    // DT_VCENTER takes effect only with DT_SINGLELINE, and DT_NOPREFIX keeps "&" literal.
    DrawTextW(dc, s, -1, &r, format | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

void theme_button(const DRAWITEMSTRUCT* item, bool selected, int index)
{
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    // Two one-pixel frames, outer and inset, make a two-pixel gold border.
    bool lit = selected || (item->itemState & ODS_FOCUS);
    fill(dc, r, lit ? RGB(185, 36, 42) : RGB(12, 24, 43));
    if (lit) {
        HBRUSH gold = CreateSolidBrush(RGB(252, 216, 0));
        RECT inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        FrameRect(dc, &r, gold);
        FrameRect(dc, &inner, gold);
        DeleteObject(gold);
    }
    SetBkMode(dc, TRANSPARENT);
    wchar_t number[16];
    // Buttons are numbered from 1 in two digits: index 0 shows "01" and index 9 shows "10".
    std::swprintf(number, 16, L"%02d", index + 1);
    text(dc, number, RECT{r.left + 12, r.top, r.right, r.bottom}, fonts[THEME_SMALL_FONT],
         lit ? RGB(252, 216, 0) : RGB(126, 158, 186), DT_VCENTER);
    wchar_t label[128] = L"";
    GetWindowTextW(item->hwndItem, label, 128);
    // Either the draw state or the window's own enabled state greys the label.
    bool disabled = (item->itemState & ODS_DISABLED) || !IsWindowEnabled(item->hwndItem);
    text(dc, label, RECT{r.left + 44, r.top, r.right, r.bottom}, fonts[THEME_MENU_FONT],
         disabled ? RGB(104, 119, 135) : RGB(255, 245, 230), DT_VCENTER);
}

static RECT rect_of(theme_box b) { return RECT{b.left, b.top, b.right, b.bottom}; }

void theme_gallery(HDC dc, const RECT* r)
{
    if (!logo_bitmap)
        return;
    double rw = r->right - r->left, rh = r->bottom - r->top;
    double sx = rw / logo_w, sy = rh / logo_h;
    // Takes the smaller ratio, so the whole logo fits with its shape kept. A 1000x500 logo in a
    // 660x225 box gives 0.45, which draws at 450x225 offset 105 to the right.
    double s = sx != sx ? sy : sx < sy ? sx : sy;
    int w = int(logo_w * s), h = int(logo_h * s);
    int x = r->left + (int(rw) - w) / 2, y = r->top + (int(rh) - h) / 2;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, logo_bitmap);
    // HALFTONE stretching needs the brush origin set again after the mode is chosen.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    // AC_SRC_ALPHA needs premultiplied pixels, which load_logo asked the converter for.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, source, 0, 0, logo_w, logo_h, blend);
    SelectObject(source, old);
    DeleteDC(source);
}

// Composes fills, logo, fixed texts, state line, status and thumbnail on the canvas in that order,
// then shows the finished picture with one copy. Nothing is drawn when the canvas could not be
// made.
void theme_render(HDC dc, int width, int height, bool paused, const uint32_t* frame, bool rom_ready, int slot)
{
    if (width <= 0 || height <= 0)
        return;
    prepare(dc, width, height);
    if (!canvas_dc || !canvas_bitmap)
        return;
    HDC c = canvas_dc;
    // Text is drawn without painting its own background over the fills.
    SetBkMode(c, TRANSPARENT);
    for (int i = 0; i < THEME_FILL_COUNT; i++)
        fill(c, rect_of(theme_scale(THEME_FILLS[i].box, width, height)), colour(THEME_FILLS[i].colour));
    RECT logo = rect_of(theme_scale(THEME_LOGO_BOX, width, height));
    theme_gallery(c, &logo);
    for (int i = 0; i < THEME_TEXT_COUNT; i++) {
        const theme_text& t = THEME_TEXTS[i];
        text(c, wide(t.text), rect_of(theme_scale(t.box, width, height)), fonts[t.font], colour(t.colour),
             t.centred_vertically ? DT_VCENTER : 0);
    }
    text(c, wide(theme_state_text(paused)), rect_of(theme_scale(THEME_STATE_BOX, width, height)),
         fonts[THEME_LABEL_FONT], colour(THEME_STATE_COLOUR), 0);
    // 120 units matches theme_status_text's own limit, so nothing more is cut.
    char16_t status[120];
    theme_status_text(status, 120, rom_ready, slot);
    text(c, wide(status), rect_of(theme_scale(THEME_STATUS_BOX, width, height)), fonts[THEME_SMALL_FONT],
         colour(THEME_STATUS_COLOUR), 0);
    if (paused && frame) {
        RECT t = rect_of(theme_scale(THEME_THUMBNAIL_BOX, width, height));
        fill(c, t, colour(THEME_THUMBNAIL_COLOUR));
        // 32-bit BI_RGB reads each pixel as the bytes blue, green, red, unused, which is how a
        // little-endian 0xAARRGGBB value lies in memory.
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = 256;
        bi.bmiHeader.biHeight = -240;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // The 4-pixel inset leaves a frame of the thumbnail fill around the picture.
        StretchDIBits(c, t.left + 4, t.top + 4, t.right - t.left - 8, t.bottom - t.top - 8, 0, 0, 256, 240, frame,
                      &bi, DIB_RGB_COLORS, SRCCOPY);
    }
    BitBlt(dc, 0, 0, width, height, c, 0, 0, SRCCOPY);
}
