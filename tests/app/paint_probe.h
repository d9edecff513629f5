// A 32-bit top-down bitmap selected into a memory device context, for
// painting code under test and sampling what it drew.
#pragma once
#include <windows.h>
#include <cstdint>

struct paint_probe {
    HDC dc = nullptr;
    int w, h;
    paint_probe(int width, int height);
    ~paint_probe();
    paint_probe(const paint_probe&) = delete;
    paint_probe& operator=(const paint_probe&) = delete;

    COLORREF at(int x, int y) const;
    // Pixels of colour c in [x0, x1) x [y0, y1).
    int count(int x0, int y0, int x1, int y1, COLORREF c) const;

private:
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    const uint32_t* bits_ = nullptr;
};
