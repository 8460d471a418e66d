#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/handle.h"
#include "support/host.h"

namespace halvane::test {

struct Pixels {
    Size size;
    /// Top row first.
    std::vector<COLORREF> colours;

    bool operator==(const Pixels&) const = default;
    COLORREF At(int x, int y) const { return colours.at(static_cast<std::size_t>(y) * size.width + x); }
    /// As a BMP file, to be looked at.
    void Save(const std::filesystem::path& path) const;
    /// Saves the picture where PictureToLookAt puts it, if anywhere.
    void KeepToLookAt(const char* name) const;
};

/// What a function draws in a black bitmap.
Pixels PixelsOf(Size size, const std::function<void(HDC)>& draw);

using OwnedWindow = Owner<HWND, &DestroyWindow>;

/// A visible window at the screen's corner that is all client area.
OwnedWindow TopWindow(Size size, const wchar_t* windowClass = L"STATIC");

/// Handles the thread's messages, painting included, until there are none.
void PumpMessages();

/// What the screen shows of a window's client area, once pending painting is done.
Pixels CaptureWindow(HWND window);

/// What IViewObject::Draw makes of a control at `bounds` in a black bitmap.
Pixels DrawControl(const Variant& control, Size bitmap, const Rect& bounds);

/// Runs an action that opens a modal dialog or a message box, which is shown to `inspect` and then closed.
void WithModalDialog(const std::function<void()>& action, const std::function<void(HWND)>& inspect);

/// A control's stored properties, in a stream that is ready to be loaded.
CInterfacePtr<IStream> SaveToStream(const Variant& control);

/// A control that is active in the system's container, AtlAxWin, and fills it.
class ControlHost {
public:
    /// The control is loaded from `stored`, or without it given its defaults.
    ControlHost(Value hosted, Size size, IStream* stored = nullptr);

    /// The window that the control has put into the container.
    HWND Window() const;
    HWND Container() const { return container_.get(); }

    void Resize(Size size) const;
    Pixels Capture() const { return CaptureWindow(Container()); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    LRESULT SendMouse(UINT message, Point at, WPARAM held = 0) const;

    const Value control;

private:
    OwnedWindow container_;
};

}  // namespace halvane::test
