#pragma once

#include "com/control_site.h"
#include "com/control_window.h"

namespace halvane {

/// A control's activation in its container: in place it has a window, and while UI-active it has the keyboard too.
class ControlInPlace final : public InterfacePart<IOleInPlaceObject>, public InterfacePart<IOleInPlaceActiveObject> {
public:
    ControlInPlace(Control& control, ControlSite& site, ControlWindow& window);

    // These throw SystemError when the container cannot show the control.
    void Activate();
    void ActivateWithFocus();

    void OnFocus(bool gained);

    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL /*enter*/) override { return E_NOTIMPL; }

    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT place, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }

    STDMETHODIMP TranslateAccelerator(MSG* message) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL /*active*/) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL /*active*/) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT /*border*/, IOleInPlaceUIWindow* /*window*/, BOOL /*isFrame*/) override {
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL /*enable*/) override { return S_OK; }

private:
    void CreateWindowIn(IOleInPlaceSite& site);
    void UIActivate();
    void AnnounceActiveObject(IOleInPlaceActiveObject* active);

    Control& control_;
    ControlSite& site_;
    ControlWindow& window_;
    /// Set while the control is active in place.
    CInterfacePtr<IOleInPlaceSite> activeSite_;
    CInterfacePtr<IOleInPlaceFrame> frame_;
    CInterfacePtr<IOleInPlaceUIWindow> document_;
    bool uiActive_ = false;
};

}  // namespace halvane
