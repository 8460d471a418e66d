#include "com/control.h"

#include <algorithm>

#include "com/control_in_place.h"
#include "com/control_input.h"
#include "com/control_object.h"
#include "com/control_pages.h"
#include "com/control_persistence.h"
#include "com/control_safety.h"
#include "com/control_site.h"
#include "com/control_view.h"
#include "com/control_window.h"
#include "com/dispatch_exception.h"
#include "platform/gdi.h"

namespace halvane {
namespace {

constexpr OleColour WindowColour{0x80000000 | COLOR_WINDOW};
constexpr short NoBorder = 0;
constexpr short SingleBorder = 1;

bool IsNavigationKey(const MSG& message) {
    return (message.message == WM_KEYDOWN || message.message == WM_KEYUP) && message.wParam >= VK_END &&
           message.wParam <= VK_DOWN;
}

/// The answer to a system class that asks for its colours.
LRESULT BackgroundBrush(HDC dc, COLORREF colour) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, colour);
    SetDCBrushColor(dc, colour);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

}  // namespace

struct Control::Parts {
    Control& control;
    ControlSite site{control};
    ControlWindow window{control};
    ControlInput input{control};
    ControlView view{control};
    ControlPersistence persistence{control};
    ControlPages pages{control, site};
    ControlInPlace inPlace{control, site, window};
    ControlObject object{control, site, inPlace, view, persistence, pages};
    ControlSafety safety{control};
};

Control::Control(const ClassDescription& automation, const ControlDescription& kind)
    : automation_(automation),
      kind_(kind),
      events_(*this, automation),
      propertySinks_(events_.AddPoint(IID_IPropertyNotifySink)),
      parts_(std::make_unique<Parts>(*this)),
      backColor_(WindowColour) {}

Control::~Control() {
    DestroyControlWindow();
}

IUnknown* Control::FindInterface(REFIID id) {
    const std::pair<REFIID, IUnknown*> interfaces[] = {
        {IID_IOleObject, &parts_->object},
        {IID_IOleControl, &parts_->site},
        {IID_IOleWindow, static_cast<IOleInPlaceObject*>(&parts_->inPlace)},
        {IID_IOleInPlaceObject, static_cast<IOleInPlaceObject*>(&parts_->inPlace)},
        {IID_IOleInPlaceActiveObject, static_cast<IOleInPlaceActiveObject*>(&parts_->inPlace)},
        {IID_IViewObject, &parts_->view},
        {IID_IViewObject2, &parts_->view},
        {IID_IPersist, static_cast<IPersistStreamInit*>(&parts_->persistence)},
        {IID_IPersistStreamInit, static_cast<IPersistStreamInit*>(&parts_->persistence)},
        {IID_IPersistStorage, static_cast<IPersistStorage*>(&parts_->persistence)},
        {IID_IPersistPropertyBag, static_cast<IPersistPropertyBag*>(&parts_->persistence)},
        {IID_ISpecifyPropertyPages, &parts_->pages},
        {IID_IObjectSafety, kind_.safety ? &parts_->safety : nullptr},
    };
    for (const auto& [partId, part] : interfaces) {
        if (partId == id) {
            return part;
        }
    }
    IUnknown* found = events_.FindInterface(id);
    return found ? found : DispatchObject::FindInterface(id);
}

HWND Control::Window() const {
    return parts_->window.Handle();
}

Rect Control::DisplayRect() const {
    RECT client;
    const HWND window = Window();
    return window && GetClientRect(window, &client) ? Rect::Of(client) : parts_->view.LastBounds();
}

void Control::CreateStandAlone(const WindowRequest& request) {
    parts_->persistence.Reset();
    parts_->window.Create(request);
}

void Control::DestroyControlWindow() {
    parts_->window.Destroy();
}

void Control::InvalidateControl(const std::optional<Rect>& area) {
    if (const HWND window = Window()) {
        const RECT rect = area.value_or(Rect{}).ToRECT();
        InvalidateRect(window, area ? &rect : nullptr, TRUE);
    } else {
        parts_->view.NotifyChange();
    }
}

void Control::Refresh() {
    InvalidateControl();
    if (const HWND window = Window()) {
        UpdateWindow(window);
    }
}

void Control::DrawSystemClass(const DrawRequest& request) {
    FillSolid(request.dc, request.invalid, backColor_.Translated());
    if (Window()) {
        const SavedDC saved(request.dc);
        OffsetWindowOrgEx(request.dc, -request.bounds.left, -request.bounds.top, nullptr);
        parts_->window.Default({WM_PRINTCLIENT, reinterpret_cast<WPARAM>(request.dc), PRF_CLIENT});
    }
}

LRESULT Control::OnMessage(const WindowMessage& message) {
    switch (message.id) {
        case WM_PAINT:
        case WM_PRINTCLIENT:
            parts_->view.Paint(reinterpret_cast<HDC>(message.wParam));
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            parts_->inPlace.OnFocus(message.id == WM_SETFOCUS);
            break;
        case WM_GETDLGCODE:
            return parts_->window.Default(message) | DLGC_WANTARROWS | DLGC_WANTCHARS;
        case OCM_CTLCOLOREDIT:
        case OCM_CTLCOLORSTATIC:
            return BackgroundBrush(reinterpret_cast<HDC>(message.wParam), backColor_.Translated());
    }
    const std::optional<WindowMessage> left = parts_->input.FireEvents(message);
    return left ? parts_->window.Default(*left) : 0;
}

bool Control::PreTranslateMessage(const MSG& message) {
    if (!IsNavigationKey(message) || !Window()) {
        return false;
    }
    SendMessageW(Window(), message.message, message.wParam, message.lParam);
    return true;
}

void Control::SetModifiedFlag() {
    parts_->persistence.SetModified();
}

void Control::BoundPropertyChanged(DISPID id) {
    for (const auto& sink : propertySinks_.Sinks<IPropertyNotifySink>()) {
        sink->OnChanged(id);
    }
}

template <class T>
void Control::SetStockProperty(DISPID id, T& property, const T& value) {
    if (property == value) {
        return;
    }
    if (std::ranges::any_of(propertySinks_.Sinks<IPropertyNotifySink>(),
                            [&](const auto& sink) { return sink->OnRequestEdit(id) == S_FALSE; })) {
        throw DispatchException(CTL_E_SETNOTPERMITTED, "Set not permitted.");
    }
    property = value;
    SetModifiedFlag();
    InvalidateControl();
    BoundPropertyChanged(id);
}

void Control::SetBackColor(OleColour colour) {
    SetStockProperty(DISPID_BACKCOLOR, backColor_, colour);
}

void Control::SetBorderStyle(short style) {
    if (style != NoBorder && style != SingleBorder) {
        throw DispatchException(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value.");
    }
    SetStockProperty(DISPID_BORDERSTYLE, borderStyle_, style);
    parts_->window.ShowBorder(borderStyle_ == SingleBorder);
}

void Control::SetCaption(const std::wstring& caption) {
    SetStockProperty(DISPID_CAPTION, caption_, caption);
}

void Control::ExchangeProperties(PropertyExchange& exchange) {
    exchange.ExchangeVersion(kind_.version);
    parts_->view.ExchangeExtent(exchange);
    ExchangeStockProperties(exchange);
    DoPropExchange(exchange);
    if (exchange.IsLoading()) {
        parts_->window.ShowBorder(borderStyle_ == SingleBorder);
        InvalidateControl();
        BoundPropertyChanged(DISPID_UNKNOWN);
    }
}

void Control::ExchangeStockProperties(PropertyExchange& exchange) {
    // The default is the container's colour, which may be another when the control is loaded again.
    auto colour = static_cast<long>(backColor_.value);
    exchange.Exchange("BackColor", colour, parts_->site.AmbientBackColor().value_or(WindowColour).value,
                      PropertyExchange::Saving::Always);
    backColor_ = {static_cast<OLE_COLOR>(colour)};

    exchange.Exchange("BorderStyle", borderStyle_, NoBorder);
    borderStyle_ = borderStyle_ == NoBorder ? NoBorder : SingleBorder;
    exchange.Exchange("Caption", caption_, {});
}

}  // namespace halvane
