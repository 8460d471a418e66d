#pragma once

#include "com/control_in_place.h"
#include "com/control_pages.h"
#include "com/control_persistence.h"
#include "com/control_site.h"
#include "com/control_view.h"

namespace halvane {

/// The control as an embedded object: the container's way in to the other parts.
class ControlObject final : public InterfacePart<IOleObject> {
public:
    ControlObject(Control& control, ControlSite& site, ControlInPlace& inPlace, ControlView& view,
                  ControlPersistence& persistence, ControlPages& pages);

    STDMETHODIMP SetClientSite(IOleClientSite* client) override;
    STDMETHODIMP GetClientSite(IOleClientSite** client) override;
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP DoVerb(LONG verb, MSG* message, IOleClientSite* client, LONG index, HWND parent,
                        LPCRECT place) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP GetUserClassID(CLSID* id) override { return persistence_.GetClassID(id); }
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* name) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* extent) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* extent) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** connections) override;

    // A control is never linked to, pasted, or opened in a window of its own.
    STDMETHODIMP SetHostNames(LPCOLESTR /*application*/, LPCOLESTR /*document*/) override { return S_OK; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP SetMoniker(DWORD /*which*/, IMoniker* /*moniker*/) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD /*assign*/, DWORD /*which*/, IMoniker** /*moniker*/) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject* /*data*/, BOOL /*isNew*/, DWORD /*reserved*/) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD /*reserved*/, IDataObject** /*data*/) override { return E_NOTIMPL; }
    STDMETHODIMP SetColorScheme(LOGPALETTE* /*colours*/) override { return E_NOTIMPL; }

private:
    HRESULT Perform(LONG verb, HWND parent);
    IOleAdviseHolder& Advisees();

    Control& control_;
    ControlSite& site_;
    ControlInPlace& inPlace_;
    ControlView& view_;
    ControlPersistence& persistence_;
    ControlPages& pages_;
    CInterfacePtr<IOleAdviseHolder> advisees_;
};

}  // namespace halvane
