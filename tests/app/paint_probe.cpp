/*
 * Paints land in a top-down 32-bit DIB section selected into a memory DC, and at reads them
 * straight from its bits. The destructor puts the original object back before deleting the bitmap
 * and DC.
 */
#include "tests/app/paint_probe.h"
#include <cstdint>

paint_probe::paint_probe(int width, int height) : w(width), h(height)
{
    BITMAPINFO bi = {};
    // Negative height makes row 0 the top, so pixel (x, y) sits at index y * w + x.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc, bitmap_);
    bits_ = static_cast<const uint32_t*>(bits);
}

paint_probe::~paint_probe()
{
    SelectObject(dc, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc);
}

COLORREF paint_probe::at(int x, int y) const
{
    // Batched GDI drawing must reach the bits before they are read.
    GdiFlush();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return CLR_INVALID;
    uint32_t p = bits_[size_t(y) * size_t(w) + size_t(x)];
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

int paint_probe::count(int x0, int y0, int x1, int y1, COLORREF c) const
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += at(x, y) == c;
    return n;
}
