#include "image/render/surface.h"

#include <algorithm>

#include "frame/error.h"
#include "frame/log.h"
#include "frame/settings.h"

namespace halvane {
namespace {

constexpr int SkipBufferCopyBit = 1;

/// A device context that draws into a bitmap whose top-left pixel stands for `corner`.
class BitmapDC {
public:
    BitmapDC(HDC like, HBITMAP bitmap, Point corner) : dc_(CreateCompatibleDC(like)), selected_(dc_.get(), bitmap) {
        if (!dc_) {
            ThrowDicomError(Error::MemoryLimitExceeded);
        }
        SetViewportOrgEx(dc_.get(), -corner.x, -corner.y, nullptr);
    }

    HDC Get() const { return dc_.get(); }

private:
    MemoryDC dc_;
    SelectedObject selected_;
};

/// A viewer's class draws through its parent's device context, which reaches past the viewer's edges, and a host may
/// hand over a context of its own window to be drawn in: either is clipped to the area, and stays within what it was
/// clipped to before.
class DirectBuffer final : public SurfaceBuffer {
public:
    DirectBuffer(HDC target, const Rect& area) : target_(target), saved_(target), limit_(CreateRectRgn(0, 0, 0, 0)) {
        if (!limit_) {
            ThrowDicomError(Error::MemoryLimitExceeded);
        }
        IntersectClipRect(target, area.left, area.top, area.right, area.bottom);
        GetClipRgn(target, limit_.get());  // stays empty for a context that cannot be drawn on
    }

    HDC GetDC() override { return target_; }
    HRGN Limit() const override { return limit_.get(); }

private:
    HDC target_;
    SavedDC saved_;
    GdiRegion limit_;
};

class FlickerFreeBuffer final : public SurfaceBuffer {
public:
    FlickerFreeBuffer(HDC target, const Rect& area, GdiBitmap bitmap)
        : target_(target), area_(area), bitmap_(std::move(bitmap)), dc_(target, bitmap_.get(), area.TopLeft()) {
        SelectPalette(dc_.Get(), static_cast<HPALETTE>(GetCurrentObject(target, OBJ_PAL)), TRUE);
    }

    HDC GetDC() override { return dc_.Get(); }

    void Present() override {
        if (DebugBitClear(SkipBufferCopyBit)) {
            BitBlt(target_, area_.left, area_.top, area_.Width(), area_.Height(), dc_.Get(), area_.left, area_.top,
                   SRCCOPY);
        }
    }

private:
    HDC target_;
    Rect area_;
    GdiBitmap bitmap_;
    BitmapDC dc_;
};

class DibBuffer final : public SurfaceBuffer {
public:
    DibBuffer(CDIB& bitmap, Point corner) : bitmap_(bitmap), corner_(corner) {}

    HDC GetDC() override {
        if (!dc_) {
            dc_.emplace(nullptr, bitmap_.Handle(), corner_);
        }
        return dc_->Get();
    }

    std::optional<Canvas> GetCanvas() override { return bitmap_.GetCanvas(corner_); }

private:
    CDIB& bitmap_;
    Point corner_;
    std::optional<BitmapDC> dc_;  // most exports never need one
};

std::unique_ptr<SurfaceBuffer> MakeViewerBuffer(HDC target, const Rect& area) {
    if (GetRegFlag("TL_FlickerFree", true)) {
        LogPrintf(NoAssociation, LogLevel::DirectDraw, "Created FlickerFree DC");
        if (GdiBitmap bitmap{CreateCompatibleBitmap(target, area.Width(), area.Height())}) {
            return std::make_unique<FlickerFreeBuffer>(target, area, std::move(bitmap));
        }
    }
    return std::make_unique<DirectBuffer>(target, area);
}

}  // namespace

CSurface::CSurface(HDC target, const Rect& area) : area_(area), buffer_(std::make_unique<DirectBuffer>(target, area)) {}

CSurface::CSurface(HDC target, const Rect& area, ImageHost& viewer, std::unique_ptr<SurfaceBuffer> buffer)
    : area_(area),
      viewer_(&viewer),
      calibration_(&viewer.GetCalibration()),
      buffer_(buffer ? std::move(buffer) : MakeViewerBuffer(target, area)) {}

CSurface::CSurface(CDIB& bitmap, Point corner, const CSimplePalettePtr* calibration)
    : area_(Rect::At(corner, bitmap.Extent())),
      calibration_(calibration),
      buffer_(std::make_unique<DibBuffer>(bitmap, corner)) {}

void CSurface::SetClipRect(const Rect& clip) {
    const HDC dc = GetDC();
    // In the context's own coordinates, wherever its origin lies.
    SelectClipRgn(dc, buffer_->Limit());
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
}

void CSurface::FillRect(COLORREF colour, const Rect& area) {
    const Rect filled = area.Intersection(area_);
    const DevicePalette* palette = GetPalette();
    if (const std::optional<Canvas> canvas = palette ? GetCanvas() : std::nullopt) {
        const std::uint8_t index = palette->NearestPaletteIndex(colour);
        for (Point start = filled.TopLeft(); start.y < filled.bottom; ++start.y) {
            std::fill_n(canvas->At(start), filled.Width(), index);
        }
    } else {
        FillSolid(GetDC(), filled, colour);
    }
}

bool DebugBitClear(int bit) {
    return (GetRegWord("TL_Test", 0) >> bit & 1) == 0;
}

}  // namespace halvane
