#include "com/control_in_place.h"

#include <utility>

#include "com/control_input.h"
#include "com/dispatch_exception.h"

// The container may call back, or release the control, from any call that it receives. So each state changes before the
// container is told, and it is called through copies of the members.

namespace halvane {

ControlInPlace::ControlInPlace(Control& control, ControlSite& site, ControlWindow& window)
    : InterfacePart<IOleInPlaceObject>(control),
      InterfacePart<IOleInPlaceActiveObject>(control),
      control_(control),
      site_(site),
      window_(window) {}

void ControlInPlace::Activate() {
    const CInterfacePtr<IOleInPlaceSite> site = site_.As<IOleInPlaceSite>();
    if (!site) {
        throw SystemError(E_UNEXPECTED);
    }
    try {
        if (!activeSite_) {
            if (site->CanInPlaceActivate() != S_OK) {
                throw SystemError(E_FAIL);
            }
            activeSite_ = site;
            site->OnInPlaceActivate();
        }
        if (activeSite_ && !window_.Handle()) {
            CreateWindowIn(*site);
        }
    } catch (...) {
        InPlaceDeactivate();
        throw;
    }
    if (const CInterfacePtr<IOleClientSite> client = site_.Client()) {
        client->ShowObject();
    }
}

void ControlInPlace::CreateWindowIn(IOleInPlaceSite& site) {
    HWND parent = nullptr;
    Check(site.GetWindow(&parent));
    RECT place{};
    RECT clip{};
    OLEINPLACEFRAMEINFO frameInformation{.cb = sizeof frameInformation};
    Check(site.GetWindowContext(frame_.Receive(), document_.Receive(), &place, &clip, &frameInformation));

    constexpr DWORD Styles = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (!window_.Create({.parent = parent, .styles = Styles, .place = Rect::Of(place)})) {
        throw SystemError(E_FAIL);
    }
    SetObjectRects(&place, &clip);
}

void ControlInPlace::ActivateWithFocus() {
    Activate();
    UIActivate();
    if (uiActive_) {
        SetFocus(window_.Handle());
    }
}

void ControlInPlace::UIActivate() {
    const CInterfacePtr<IOleInPlaceSite> site = activeSite_;
    if (site && !std::exchange(uiActive_, true)) {
        site->OnUIActivate();
        if (uiActive_) {
            AnnounceActiveObject(this);
        }
    }
}

void ControlInPlace::AnnounceActiveObject(IOleInPlaceActiveObject* active) {
    for (const CInterfacePtr<IOleInPlaceUIWindow>& window : {CInterfacePtr<IOleInPlaceUIWindow>(frame_), document_}) {
        if (window) {
            window->SetActiveObject(active, nullptr);
        }
        if (window && active) {
            window->SetBorderSpace(nullptr);  // the container keeps its tools
        }
    }
}

void ControlInPlace::OnFocus(bool gained) {
    if (gained) {
        UIActivate();
    }
    if (const CInterfacePtr<IOleControlSite> site = site_.As<IOleControlSite>()) {
        site->OnFocus(gained);
    }
}

STDMETHODIMP ControlInPlace::UIDeactivate() {
    const CDispPtr<Control> keepAlive(&control_);
    const CInterfacePtr<IOleInPlaceSite> site = activeSite_;
    if (std::exchange(uiActive_, false) && site) {
        AnnounceActiveObject(nullptr);
        site->OnUIDeactivate(FALSE);
    }
    return S_OK;
}

STDMETHODIMP ControlInPlace::InPlaceDeactivate() {
    const CDispPtr<Control> keepAlive(&control_);
    UIDeactivate();
    if (const CInterfacePtr<IOleInPlaceSite> site = std::exchange(activeSite_, nullptr)) {
        window_.Destroy();
        frame_ = nullptr;
        document_ = nullptr;
        site->OnInPlaceDeactivate();
    }
    return S_OK;
}

STDMETHODIMP ControlInPlace::GetWindow(HWND* window) {
    if (!window) {
        return E_POINTER;
    }
    *window = window_.Outer();
    return *window ? S_OK : E_FAIL;
}

STDMETHODIMP ControlInPlace::SetObjectRects(LPCRECT place, LPCRECT clip) {
    if (!place) {
        return E_POINTER;
    }
    const CDispPtr<Control> keepAlive(&control_);
    window_.Move(Rect::Of(*place), Rect::Of(clip ? *clip : *place));
    return S_OK;
}

STDMETHODIMP ControlInPlace::TranslateAccelerator(MSG* message) {
    if (!message) {
        return E_POINTER;
    }
    return Guarded([&] {
        const CDispPtr<Control> keepAlive(&control_);
        if (control_.PreTranslateMessage(*message)) {
            return S_OK;
        }
        const CInterfacePtr<IOleControlSite> site = site_.As<IOleControlSite>();
        const bool isKey = message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST;
        return site && isKey && site->TranslateAccelerator(message, ShiftState()) == S_OK ? S_OK : S_FALSE;
    });
}

}  // namespace halvane
