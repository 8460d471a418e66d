#pragma once

#include <memory>
#include <optional>

#include "image/image_host.h"
#include "image/render/dib.h"

namespace halvane {

/// Where the drawing of one paint goes. All coordinates are those of the paint.
class SurfaceBuffer {
public:
    virtual ~SurfaceBuffer() = default;

    virtual HDC GetDC() = 0;
    /// What limits drawing through GetDC besides the buffer's own edges, in its device coordinates; null for nothing.
    virtual HRGN Limit() const { return nullptr; }
    /// None when only GDI can reach the pixels.
    virtual std::optional<Canvas> GetCanvas() { return std::nullopt; }
    /// Null unless the canvas holds palette indices.
    virtual const DevicePalette* GetPalette() const { return nullptr; }
    /// Shows what has been drawn.
    virtual void Present() {}
};

/// The target of one paint, into which images and labels draw.
class CSurface {
public:
    /// Straight onto a device context, which is left as it was found. Nothing is drawn outside the area, nor outside
    /// what the context was clipped to.
    CSurface(HDC target, const Rect& area);
    /// A viewer's paint, of which nothing shows before End. Without a buffer of the viewer's own it goes into a bitmap
    /// or, when the setting "TL_FlickerFree" is 0, straight onto the target.
    CSurface(HDC target, const Rect& area, ImageHost& viewer, std::unique_ptr<SurfaceBuffer> buffer = nullptr);
    /// Into a bitmap whose top-left pixel stands for `corner`. The bitmap and the table outlive the surface.
    CSurface(CDIB& bitmap, Point corner, const CSimplePalettePtr* calibration = nullptr);

    const Rect& GetRect() const { return area_; }
    /// Null unless this is a viewer's paint.
    ImageHost* GetViewer() const { return viewer_; }
    /// The table that images apply last; may be null.
    const CSimplePalettePtr* GetCalibration() const { return calibration_; }
    /// Null unless the canvas holds palette indices.
    const DevicePalette* GetPalette() const { return buffer_->GetPalette(); }

    // Drawing through GDI and writing pixels may alternate. Each result holds until the other is asked for.

    HDC GetDC() { return buffer_->GetDC(); }
    /// None when only GDI can reach the pixels.
    std::optional<Canvas> GetCanvas() { return buffer_->GetCanvas(); }

    /// For drawing through GDI; it replaces the one before, within what limits the surface.
    void SetClipRect(const Rect& clip);
    void FillRect(COLORREF colour, const Rect& area);

    void End() { buffer_->Present(); }

private:
    Rect area_;
    ImageHost* viewer_ = nullptr;
    const CSimplePalettePtr* calibration_ = nullptr;
    std::unique_ptr<SurfaceBuffer> buffer_;
};

/// Whether a bit of the setting "TL_Test" is clear. Each one that is set leaves a step of painting out.
bool DebugBitClear(int bit);

}  // namespace halvane
