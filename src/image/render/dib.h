#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/render/canvas.h"
#include "platform/gdi.h"

namespace halvane {

/// A bottom-up device-independent bitmap that both the render core and GDI can draw into: 8-bit grey or 24-bit colour.
class CDIB {
public:
    /// Black. `format` is Grey8 or Bgr. Raises a numbered error for a size that cannot be had.
    CDIB(Size size, OutputFormat format);

    Size Extent() const { return {info_.header.biWidth, info_.header.biHeight}; }
    /// With its top-left pixel at `corner`, and all of GDI's drawing done.
    Canvas GetCanvas(Point corner = {}) const;

    HBITMAP Handle() const { return bitmap_.get(); }
    GdiBitmap TakeHandle() && { return std::move(bitmap_); }

    /// Shows it pixel for pixel. The setting "6BitDAC" decides how greys look.
    void CopyTo(HDC target, Point corner) const;

    /// Header, colour table and rows, as on the clipboard; with a file header, a BMP file.
    std::vector<std::uint8_t> ToPackedDIB(bool withFileHeader) const;

private:
    struct Info {
        BITMAPINFOHEADER header;
        std::array<RGBQUAD, 256> colours;

        const BITMAPINFO* Get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
    };

    OutputFormat format_;
    Info info_{};
    GdiBitmap bitmap_;
    std::uint8_t* rows_ = nullptr;
};

}  // namespace halvane
