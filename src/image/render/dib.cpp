/*
 * Makes bitmaps whose rows the render core can write directly and GDI can draw into. The
 * constructor fills in one header and colour table, which the section, CopyTo and ToPackedDIB then
 * share. GDI owns the memory of the rows, so the row pointer and each canvas made from it are good
 * only while the bitmap handle lives.
 */
#include "image/render/dib.h"

#include <algorithm>
#include <limits>

#include "frame/error.h"
#include "frame/settings.h"

namespace halvane {
namespace {

// The shift binds before the OR, so the low byte is 'B' and a little-endian write starts the file
// with "BM".
constexpr WORD BitmapFileType = 'B' | 'M' << 8;

int BytesPerPixel(OutputFormat format) {
    return format == OutputFormat::Grey8 ? 1 : 3;
}

// Rows are padded to a multiple of 4 bytes, as GDI requires: 5 colour pixels take 15 bytes and so
// a row of 16.
std::int64_t RowSize(int width, OutputFormat format) {
    return (std::int64_t{width} * BytesPerPixel(format) + 3) / 4 * 4;
}

DWORD CheckedImageSize(Size size, OutputFormat format) {
    if (size.IsEmpty()) {
        ThrowDicomErrorFormat("Invalid bitmap size (%i x %i)", size.width, size.height);
    }
    const std::int64_t rowSize = RowSize(size.width, format);
    // Dividing the limit avoids a product that might overflow. The check for an empty size has to
    // come first, since it also rules out a height of zero.
    if (rowSize > std::numeric_limits<LONG>::max() / size.height) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    return static_cast<DWORD>(rowSize * size.height);
}

RGBQUAD Colour(int red, int green, int blue) {
    return {static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
}

/// A display with 6 bits for each channel has 64 greys. Raising first red and then green by one step makes 192 shades.
RGBQUAD SixBitShade(int grey) {
    constexpr int Step = 4;
    constexpr int Brightest = 252;
    // Grey 2 gives shade 1, whose base is 0 with red raised to 4. Grey 3 gives shade 2 and raises
    // green instead, and grey 5 gives shade 3, a plain grey of 4. Grey 255 gives shade 191, where
    // the cap keeps green at 252.
    const int shade = grey * 3 / Step;
    const int base = shade / 3 * Step;
    const int raised = std::min(base + Step, Brightest);
    return Colour(shade % 3 == 1 ? raised : base, shade % 3 == 2 ? raised : base, base);
}

void Append(std::vector<std::uint8_t>& bytes, const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

}  // namespace

CDIB::CDIB(Size size, OutputFormat format) : format_(format) {
    const int colours = format == OutputFormat::Grey8 ? static_cast<int>(info_.colours.size()) : 0;
    info_.header = {.biSize = sizeof info_.header,
                    .biWidth = size.width,
                    .biHeight = size.height,
                    .biPlanes = 1,
                    .biBitCount = static_cast<WORD>(8 * BytesPerPixel(format)),
                    .biCompression = BI_RGB,
                    .biSizeImage = CheckedImageSize(size, format),
                    .biClrUsed = static_cast<DWORD>(colours),
                    .biClrImportant = static_cast<DWORD>(colours)};
    for (int grey = 0; grey < colours; ++grey) {
        info_.colours[grey] = Colour(grey, grey, grey);
    }

    // A section's pages come from the system, and so are zero.
    void* rows = nullptr;
    bitmap_.reset(CreateDIBSection(nullptr, info_.Get(), DIB_RGB_COLORS, &rows, nullptr, 0));
    if (!bitmap_) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    rows_ = static_cast<std::uint8_t*>(rows);
}

Canvas CDIB::GetCanvas(Point corner) const {
    GdiFlush();
    const Size size = Extent();
    const auto rowSize = static_cast<std::ptrdiff_t>(RowSize(size.width, format_));
    // The last row in memory is the top one on screen, so the canvas starts there and steps
    // backwards. With 3 rows of 16 bytes it starts at byte 32 and has a pitch of -16.
    return {.format = format_,
            .bounds = Rect::At(corner, size),
            .pixels = rows_ + (size.height - 1) * rowSize,
            .pitch = -rowSize,
            .bytesPerPixel = BytesPerPixel(format_)};
}

void CDIB::CopyTo(HDC target, Point corner) const {
    // The colours are changed in a copy, so the bitmap keeps its true greys for ToPackedDIB and
    // later calls.
    Info shown = info_;
    if (format_ == OutputFormat::Grey8 && GetRegFlag("6BitDAC", false)) {
        for (RGBQUAD& colour : shown.colours) {
            colour = SixBitShade(colour.rgbGreen);
        }
    }
    const auto [width, height] = Extent();
    SetStretchBltMode(target, COLORONCOLOR);
    StretchDIBits(target, corner.x, corner.y, width, height, 0, 0, width, height, rows_, shown.Get(), DIB_RGB_COLORS,
                  SRCCOPY);
}

std::vector<std::uint8_t> CDIB::ToPackedDIB(bool withFileHeader) const {
    GdiFlush();
    // Only the colours in use are counted: 1024 bytes of them for grey and none for colour, whose
    // rows follow the header at once.
    const DWORD infoSize = sizeof info_.header + info_.header.biClrUsed * sizeof(RGBQUAD);
    const DWORD rowsOffset = sizeof(BITMAPFILEHEADER) + infoSize;
    const BITMAPFILEHEADER fileHeader{
        .bfType = BitmapFileType, .bfSize = rowsOffset + info_.header.biSizeImage, .bfOffBits = rowsOffset};

    std::vector<std::uint8_t> packed;
    packed.reserve(fileHeader.bfSize);
    if (withFileHeader) {
        Append(packed, &fileHeader, sizeof fileHeader);
    }
    Append(packed, &info_, infoSize);
    Append(packed, rows_, info_.header.biSizeImage);
    return packed;
}

}  // namespace halvane
