#pragma once

#include "platform/geometry.h"
#include "platform/handle.h"

namespace halvane {

using GdiBitmap = Owner<HBITMAP, &DeleteObject>;
using GdiBrush = Owner<HBRUSH, &DeleteObject>;
using GdiPalette = Owner<HPALETTE, &DeleteObject>;
using GdiPen = Owner<HPEN, &DeleteObject>;
using GdiRegion = Owner<HRGN, &DeleteObject>;
using MemoryDC = Owner<HDC, &DeleteDC>;

/// Keeps an object selected into a device context. The object has to outlive it.
class [[nodiscard]] SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

/// Gives a device context its colours, modes, clip region and objects back when the scope ends.
class [[nodiscard]] SavedDC {
public:
    explicit SavedDC(HDC dc) : dc_(dc), state_(SaveDC(dc)) {}
    ~SavedDC() { RestoreDC(dc_, state_); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC dc_;
    int state_;
};

/// Unlike a brush, this never dithers.
inline void FillSolid(HDC dc, const Rect& area, COLORREF colour) {
    const RECT rect = area.ToRECT();
    const COLORREF previous = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, L"", 0, nullptr);
    SetBkColor(dc, previous);
}

}  // namespace halvane
