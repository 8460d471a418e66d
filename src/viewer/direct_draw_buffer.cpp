#include "frame/error.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "viewer/direct_draw.h"

namespace halvane {
namespace {

CInterfacePtr<IDirectDrawSurface2> CreateOffscreen(IDirectDraw& device, Size size) {
    DDSURFACEDESC description{.dwSize = sizeof description,
                              .dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT,
                              .dwHeight = static_cast<DWORD>(size.height),
                              .dwWidth = static_cast<DWORD>(size.width)};
    const DWORD capabilities = GetRegWord("dwcaps", 0) | DDSCAPS_OFFSCREENPLAIN;
    description.ddsCaps.dwCaps = capabilities;

    CInterfacePtr<IDirectDrawSurface> surface;
    CInterfacePtr<IDirectDrawSurface2> buffer;
    HRESULT result = device.CreateSurface(&description, surface.Receive(), nullptr);
    if (SUCCEEDED(result)) {
        result = AsSurface2(*surface, buffer);
    }
    if (FAILED(result)) {
        ThrowDicomError(Error::DirectDrawSurfaceCreation, result);
    }
    LogPrintf(NoAssociation, LogLevel::DirectDraw, "Offscreen buffer allocated in %s memory - dwCaps= %x",
              (capabilities & DDSCAPS_SYSTEMMEMORY) != 0 ? "System" : "Video", capabilities);
    return buffer;
}

/// A surface is either locked or has a device context out, never both.
class DirectDrawBuffer final : public SurfaceBuffer {
public:
    DirectDrawBuffer(const CDirectDraw& directDraw, HDC target, const Rect& area, const DevicePalette* palette)
        : device_(&directDraw.Device()),
          primary_(&directDraw.Primary()),
          monitor_(directDraw.Monitor()),
          target_(target),
          window_(WindowFromDC(target)),
          area_(area),
          palette_(palette),
          surface_(CreateOffscreen(*device_, area.Extent())) {}

    ~DirectDrawBuffer() override {
        Unlock();
        ReleaseSurfaceDC();
    }

    HDC GetDC() override {
        Unlock();
        if (HDC dc = nullptr; !dc_ && SUCCEEDED(surface_->GetDC(&dc))) {
            dc_ = dc;
            SetViewportOrgEx(dc_, -area_.left, -area_.top, nullptr);
            SelectClipRgn(dc_, clip_.get());
        }
        return dc_;
    }

    const DevicePalette* GetPalette() const override { return palette_; }

    std::optional<Canvas> GetCanvas() override {
        ReleaseSurfaceDC();
        if (DDSURFACEDESC locked{.dwSize = sizeof locked};
            !locked_ && SUCCEEDED(surface_->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
            locked_ = locked;
        }
        const std::optional<OutputFormat> format = locked_ ? FormatOf(locked_->ddpfPixelFormat) : std::nullopt;
        if (!format) {
            return std::nullopt;
        }
        return Canvas{*format, area_, static_cast<std::uint8_t*>(locked_->lpSurface), locked_->lPitch,
                      static_cast<int>(locked_->ddpfPixelFormat.dwRGBBitCount / 8)};
    }

    /// Where the desktop is composed from each window's own bitmap, a copy to the primary surface passes that bitmap by
    /// and doesn't stay. A screen of 256 colours is never composed, and there GDI would translate the pixels' values.
    void Present() override {
        if (DDPIXELFORMAT format{.dwSize = sizeof format};
            SUCCEEDED(primary_->GetPixelFormat(&format)) && format.dwRGBBitCount == 8) {
            CopyToPrimary();
        } else if (const HDC dc = GetDC()) {
            BitBlt(target_, area_.left, area_.top, area_.Width(), area_.Height(), dc, area_.left, area_.top, SRCCOPY);
        } else {
            InvalidateRect(window_, nullptr, FALSE);  // the surface was lost
        }
    }

private:
    /// None for an order of channels that the render core doesn't write.
    std::optional<OutputFormat> FormatOf(const DDPIXELFORMAT& format) const {
        if (format.dwRGBBitCount == 8) {
            return palette_ ? OutputFormat::PaletteIndex : OutputFormat::Grey8;
        }
        const bool isBgr = format.dwRGBBitCount >= 24 && format.dwRBitMask == 0xFF0000 && format.dwBBitMask == 0xFF;
        return isBgr ? std::optional(OutputFormat::Bgr) : std::nullopt;
    }

    void CopyToPrimary() {
        Unlock();
        ReleaseSurfaceDC();
        const Rect onScreen = area_.Moved(ClientRectOnScreen(window_).TopLeft());
        const Rect shown = monitor_.IsEmpty() ? onScreen : onScreen.Intersection(monitor_);
        CInterfacePtr<IDirectDrawClipper> clipper;
        if (shown.IsEmpty() || FAILED(device_->CreateClipper(0, clipper.Receive(), nullptr)) ||
            FAILED(clipper->SetHWnd(0, window_)) || FAILED(primary_->SetClipper(clipper.Get()))) {
            return;
        }
        RECT from = shown.Moved(-onScreen.TopLeft()).ToRECT();
        RECT to = shown.Moved(-monitor_.TopLeft()).ToRECT();
        const HRESULT result = primary_->Blt(&to, surface_.Get(), &from, DDBLT_WAIT, nullptr);
        primary_->SetClipper(nullptr);
        // While it cannot be restored, one repaint would follow another for ever.
        if (result == DDERR_SURFACELOST && SUCCEEDED(primary_->Restore())) {
            InvalidateRect(window_, nullptr, FALSE);
        }
    }

    void Unlock() {
        if (std::exchange(locked_, std::nullopt)) {
            surface_->Unlock(nullptr);
        }
    }

    /// The next device context gets this one's clip region.
    void ReleaseSurfaceDC() {
        if (dc_) {
            clip_.reset(CreateRectRgn(0, 0, 0, 0));
            if (GetClipRgn(dc_, clip_.get()) != 1) {
                clip_.reset();
            }
            surface_->ReleaseDC(std::exchange(dc_, nullptr));
        }
    }

    // Counted, because an event handler can resize the viewer, and so reset its DirectDraw, in the middle of a paint.
    CInterfacePtr<IDirectDraw> device_;
    CInterfacePtr<IDirectDrawSurface2> primary_;
    Rect monitor_;
    HDC target_;
    HWND window_;
    Rect area_;
    const DevicePalette* palette_;
    CInterfacePtr<IDirectDrawSurface2> surface_;
    std::optional<DDSURFACEDESC> locked_;
    HDC dc_ = nullptr;
    GdiRegion clip_;
};

}  // namespace

std::unique_ptr<SurfaceBuffer> CDirectDraw::MakeBuffer(HDC target, const Rect& area,
                                                       const DevicePalette* palette) const {
    auto buffer = inUse_ ? std::make_unique<DirectDrawBuffer>(*this, target, area, palette) : nullptr;
    // Labels need GDI, which some drivers refuse on their surfaces.
    return buffer && buffer->GetDC() ? std::move(buffer) : nullptr;
}

}  // namespace halvane
