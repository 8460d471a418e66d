#pragma once

#include <string>

#include "image/render/surface.h"
#include "platform/handle.h"
#include "platform/smart_ptr.h"

#include <ddraw.h>

namespace halvane {

/// A viewer's way to the screen through DirectDraw, where that is installed and suits the display. No failure here is
/// an error: the viewer then paints through GDI.
class CDirectDraw {
public:
    CDirectDraw();
    ~CDirectDraw();

    /// Tries DirectDraw on the window's monitor, unless that has been done since the window last moved.
    void Check(HWND window);
    void Reset();

    bool WasAttempted() const { return attempted_; }
    bool IsInUse() const { return inUse_; }

    /// An off-screen surface for an area of a window's context; null when the paint has to go through GDI. `palette` is
    /// for a display of 256 colours; without one, those are taken to be the greys in order.
    std::unique_ptr<SurfaceBuffer> MakeBuffer(HDC target, const Rect& area, const DevicePalette* palette) const;

    // Only while it is in use.

    IDirectDraw& Device() const { return *device_; }
    IDirectDrawSurface2& Primary() const { return *primary_; }
    /// The part of the screen that the primary surface covers; empty for all of it.
    const Rect& Monitor() const { return monitor_; }

private:
    /// Returns the outcome in words.
    std::string Open();
    /// Returns the monitor's device name, which is empty unless the window lies on just one.
    std::string ChooseMonitor();
    void CreateForDevice(const std::string& name);
    HRESULT CreateThroughCom();
    std::string OpenPrimary();

    Rect monitor_;
    Rect window_;
    Library library_;
    CInterfacePtr<IDirectDraw> device_;
    CInterfacePtr<IDirectDrawSurface2> primary_;
    bool attempted_ = false;
    bool inUse_ = false;
};

/// The window's client area on the screen; empty for no window.
Rect ClientRectOnScreen(HWND window);

HRESULT AsSurface2(IDirectDrawSurface& surface, CInterfacePtr<IDirectDrawSurface2>& result);

}  // namespace halvane
