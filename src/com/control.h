#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "com/connection_point.h"
#include "com/control_description.h"
#include "com/dispatch_object.h"
#include "com/ole_colour.h"
#include "com/property_exchange.h"
#include "platform/geometry.h"

namespace halvane {

struct WindowMessage {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowRequest {
    HWND parent;
    DWORD styles;
    Rect place;
    const wchar_t* title = L"";
    /// For a child window.
    int id = 0;
    /// A class registered with the system's default procedure; none for the controls' own. A system class that the
    /// control is made of comes first.
    const wchar_t* windowClass = nullptr;
};

/// One request to draw the control.
struct DrawRequest {
    HDC dc;
    /// Where the whole control lies in the context.
    Rect bounds;
    Rect invalid;
    /// False for a container's memory, printer or metafile context.
    bool toOwnWindow;
};

/// An ActiveX control with a window of its own. The OLE interfaces are small parts that this class holds; a subclass
/// draws, handles messages and lists its stored properties. Everything runs on the thread that made the control.
///
/// For the class table a subclass has `static const ControlDescription& ControlClass()` beside its `Class()`.
class Control : public DispatchObject {
public:
    const ClassDescription& Description() const final { return automation_; }
    const ControlDescription& ControlKind() const { return kind_; }

    /// Null while the control is not active. Any thread may ask.
    HWND Window() const;
    /// The client rectangle or, without a window, the bounds of the last drawing.
    Rect DisplayRect() const;

    /// For a host without a container: the properties get their defaults, and the window is made at once. If the system
    /// refuses the window, the control goes on without one.
    void CreateStandAlone(const WindowRequest& request);

    /// Repaints the window, or has the container draw the control again. Any thread may ask, but only the control's
    /// own reaches the container.
    void InvalidateControl(const std::optional<Rect>& area = std::nullopt);

    /// Silent while the container has frozen events.
    EventSource& Events() { return events_; }

    // The stock properties and method; their rows are in stock_members.h.

    OleColour BackColor() const { return backColor_; }
    void SetBackColor(OleColour colour);
    short BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(short style);
    std::wstring Caption() const { return caption_; }
    void SetCaption(const std::wstring& caption);
    void Refresh();

protected:
    /// Both descriptions outlive the control. The class has a list of events, if only an empty one.
    Control(const ClassDescription& automation, const ControlDescription& kind);
    ~Control() override;

    /// After the version, the extent and the stock properties. Also called to give a new control its defaults; but a
    /// script that creates the control asks for neither, so members start with their defaults too.
    virtual void DoPropExchange(PropertyExchange& exchange) = 0;
    virtual void OnDraw(const DrawRequest& request) = 0;

    /// A subclass passes on what it doesn't handle. This one fires the stock mouse and key events, and paints. An
    /// exception ends the message with the result 0.
    virtual LRESULT OnMessage(const WindowMessage& message);
    /// A keystroke before the container has seen it; true consumes it. This one keeps the navigation keys for the host.
    virtual bool PreTranslateMessage(const MSG& message);
    /// The window is still hidden and empty; WM_SIZE follows.
    virtual void OnWindowCreated() {}
    virtual void OnWindowDestroyed(HWND /*window*/) {}
    /// The palette that the control would like; none for no wish.
    virtual std::optional<std::vector<PALETTEENTRY>> OnGetColorSet() { return std::nullopt; }

    /// A subclass that has to see its window go calls this first in its destructor.
    void DestroyControlWindow();
    /// For OnDraw: has the system window class draw its contents. Without a window there is only the background.
    void DrawSystemClass(const DrawRequest& request);

    IUnknown* FindInterface(REFIID id) override;

    void SetModifiedFlag();
    /// Tells the container of a change.
    void BoundPropertyChanged(DISPID id);

private:
    friend class ControlInPlace;
    friend class ControlPersistence;
    friend class ControlView;
    friend class ControlWindow;
    struct Parts;

    void ExchangeProperties(PropertyExchange& exchange);
    void ExchangeStockProperties(PropertyExchange& exchange);
    template <class T>
    void SetStockProperty(DISPID id, T& property, const T& value);

    const ClassDescription& automation_;
    const ControlDescription& kind_;
    EventSource events_;
    ConnectionPoint& propertySinks_;
    const std::unique_ptr<Parts> parts_;

    OleColour backColor_;
    short borderStyle_ = 0;
    std::wstring caption_;
};

}  // namespace halvane
