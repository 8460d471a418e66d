#include "com/control_object.h"

#include "com/dispatch_exception.h"
#include "com/task_memory.h"
#include "platform/this_module.h"

namespace halvane {

ControlObject::ControlObject(Control& control, ControlSite& site, ControlInPlace& inPlace, ControlView& view,
                             ControlPersistence& persistence, ControlPages& pages)
    : InterfacePart(control),
      control_(control),
      site_(site),
      inPlace_(inPlace),
      view_(view),
      persistence_(persistence),
      pages_(pages) {}

STDMETHODIMP ControlObject::SetClientSite(IOleClientSite* client) {
    const CDispPtr<Control> keepAlive(&control_);
    if (site_.Client() != client) {
        inPlace_.InPlaceDeactivate();
        site_.SetClient(client);
    }
    return S_OK;
}

STDMETHODIMP ControlObject::GetClientSite(IOleClientSite** client) {
    return Deliver(client, [&] { return site_.Client(); });
}

STDMETHODIMP ControlObject::Close(DWORD saveOption) {
    return Guarded([&] {
        const CDispPtr<Control> keepAlive(&control_);
        inPlace_.InPlaceDeactivate();
        const CInterfacePtr<IOleClientSite> client = site_.Client();
        const bool saves = client && saveOption != OLECLOSE_NOSAVE && persistence_.IsDirty() == S_OK;
        const HRESULT saved = saves ? client->SaveObject() : S_OK;
        Advisees().SendOnClose();
        // Most containers of controls save them in their own time, and have no SaveObject.
        return saved == E_NOTIMPL ? S_OK : saved;
    });
}

STDMETHODIMP ControlObject::DoVerb(LONG verb, MSG* /*message*/, IOleClientSite* /*client*/, LONG /*index*/, HWND parent,
                                   LPCRECT /*place*/) {
    const CDispPtr<Control> keepAlive(&control_);
    return Guarded([&] { return Perform(verb, parent); });
}

HRESULT ControlObject::Perform(LONG verb, HWND parent) {
    switch (verb) {
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_SHOW:
            inPlace_.Activate();
            return S_OK;
        case ControlDescription::EditVerb:
        case OLEIVERB_UIACTIVATE:
            inPlace_.ActivateWithFocus();
            return S_OK;
        case OLEIVERB_HIDE:
            return inPlace_.InPlaceDeactivate();
        case ControlDescription::PropertiesVerb:
        case OLEIVERB_PROPERTIES:
            pages_.Show(parent);
            return S_OK;
        default:
            if (verb < 0) {
                return E_NOTIMPL;
            }
            inPlace_.ActivateWithFocus();  // OLE has an unknown verb of the object's own taken as the primary one
            return OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP ControlObject::EnumVerbs(IEnumOLEVERB** verbs) {
    return verbs ? OleRegEnumVerbs(control_.Description().ClassId(), verbs) : E_POINTER;
}

STDMETHODIMP ControlObject::GetUserType(DWORD /*form*/, LPOLESTR* name) {
    if (!name) {
        return E_POINTER;
    }
    *name = nullptr;
    return Guarded([&] { *name = CopyForCaller(SystemChoiceString(control_.ControlKind().userTypeName)); });
}

STDMETHODIMP ControlObject::GetMiscStatus(DWORD /*aspect*/, DWORD* status) {
    if (!status) {
        return E_POINTER;
    }
    *status = ControlDescription::MiscStatus;
    return S_OK;
}

STDMETHODIMP ControlObject::SetExtent(DWORD aspect, SIZEL* extent) {
    if (!extent) {
        return E_POINTER;
    }
    return aspect == DVASPECT_CONTENT ? Guarded([&] { view_.SetExtent(*extent); }) : DV_E_DVASPECT;
}

STDMETHODIMP ControlObject::GetExtent(DWORD aspect, SIZEL* extent) {
    return view_.GetExtent(aspect, -1, nullptr, extent);
}

IOleAdviseHolder& ControlObject::Advisees() {
    if (!advisees_) {
        Check(CreateOleAdviseHolder(advisees_.Receive()));
    }
    return *advisees_;
}

STDMETHODIMP ControlObject::Advise(IAdviseSink* sink, DWORD* cookie) {
    return sink && cookie ? Guarded([&] { return Advisees().Advise(sink, cookie); }) : E_POINTER;
}

STDMETHODIMP ControlObject::Unadvise(DWORD cookie) {
    return Guarded([&] { return Advisees().Unadvise(cookie); });
}

STDMETHODIMP ControlObject::EnumAdvise(IEnumSTATDATA** connections) {
    return connections ? Guarded([&] { return Advisees().EnumAdvise(connections); }) : E_POINTER;
}

}  // namespace halvane
