#include "image/labels/burn_in.h"

#include <algorithm>
#include <cstring>

#include "image/render/draw_image.h"

// The annotations are drawn twice, on black and on white. The difference tells how much of the image shows through each
// pixel, which a key colour could not: the smoothed edges of text would take on its tint.

namespace halvane {
namespace {

CDIB DrawnOn(COLORREF background, DicomImage& image, const CellGeometry& geometry) {
    CDIB bitmap(geometry.cell.Extent(), OutputFormat::Bgr);
    {
        CSurface surface(bitmap, geometry.cell.TopLeft());
        surface.FillRect(background, geometry.cell);
        DrawAnnotations(image, surface, geometry);
    }
    return bitmap;
}

int Blend(int sample, int onBlack, int onWhite, int bits) {
    return std::clamp((onBlack << (bits - 8)) + sample * (onWhite - onBlack) / 255, 0, (1 << bits) - 1);
}

void BlendPixel(std::uint8_t* pixel, const std::uint8_t* onBlack, const std::uint8_t* onWhite, OutputFormat format,
                int bits) {
    if (format == OutputFormat::Rgb) {
        for (int channel = 0; channel < 3; ++channel) {
            pixel[channel] =
                static_cast<std::uint8_t>(Blend(pixel[channel], onBlack[2 - channel], onWhite[2 - channel], 8));
        }
        return;
    }
    const auto grey = [](const std::uint8_t* bgr) { return static_cast<int>(GreyOf(bgr[2], bgr[1], bgr[0])); };
    const std::size_t size = format == OutputFormat::Grey16 ? 2 : 1;
    int sample = 0;
    std::memcpy(&sample, pixel, size);
    sample = Blend(sample, grey(onBlack), grey(onWhite), bits);
    std::memcpy(pixel, &sample, size);
}

}  // namespace

void BurnInAnnotations(DicomImage& image, const CellGeometry& geometry, const Canvas& target, int bits) {
    const Rect& cell = geometry.cell;
    const CDIB black = DrawnOn(Black, image, geometry);
    const CDIB white = DrawnOn(White, image, geometry);
    const Canvas onBlack = black.GetCanvas(cell.TopLeft());
    const Canvas onWhite = white.GetCanvas(cell.TopLeft());
    for (int y = cell.top; y < cell.bottom; ++y) {
        for (int x = cell.left; x < cell.right; ++x) {
            BlendPixel(target.At({x, y}), onBlack.At({x, y}), onWhite.At({x, y}), target.format, bits);
        }
    }
}

}  // namespace halvane
