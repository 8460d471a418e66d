#include "com/control_site.h"

#include "com/dispatch_call.h"
#include "com/dispatch_exception.h"

namespace halvane {

std::optional<std::int64_t> ControlSite::AmbientNumber(DISPID id) const {
    const CInterfacePtr<IDispatch> ambients = As<IDispatch>();
    const std::optional<Variant> value = ambients ? TryInvoke(*ambients, id, DISPATCH_PROPERTYGET) : std::nullopt;
    return value && !value->IsEmpty() ? value->TryAs<std::int64_t>() : std::nullopt;
}

std::optional<OleColour> ControlSite::AmbientBackColor() const {
    const std::optional<std::int64_t> colour = AmbientNumber(DISPID_AMBIENT_BACKCOLOR);
    return colour ? std::optional(OleColour{static_cast<OLE_COLOR>(*colour)}) : std::nullopt;
}

LCID ControlSite::AmbientLocale() const {
    return static_cast<LCID>(AmbientNumber(DISPID_AMBIENT_LOCALEID).value_or(LOCALE_USER_DEFAULT));
}

STDMETHODIMP ControlSite::GetControlInfo(CONTROLINFO* information) {
    if (!information) {
        return E_POINTER;
    }
    *information = {.cb = sizeof(CONTROLINFO)};  // no mnemonics
    return S_OK;
}

STDMETHODIMP ControlSite::OnAmbientPropertyChange(DISPID /*id*/) {
    return Guarded([&] { control_.InvalidateControl(); });
}

STDMETHODIMP ControlSite::FreezeEvents(BOOL freeze) {
    control_.Events().Freeze(freeze);
    return S_OK;
}

}  // namespace halvane
