#include "com/control_safety.h"

#include "platform/query_interface.h"

namespace halvane {
namespace {

constexpr DWORD Supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

}  // namespace

STDMETHODIMP ControlSafety::GetInterfaceSafetyOptions(REFIID id, DWORD* supported, DWORD* enabled) {
    if (!supported || !enabled) {
        return E_POINTER;
    }
    *supported = Supported;
    *enabled = control_.ControlKind().safety->enabled();
    return Query<IUnknown>(&control_, id) ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP ControlSafety::SetInterfaceSafetyOptions(REFIID id, DWORD mask, DWORD enabled) {
    if (!Query<IUnknown>(&control_, id)) {
        return E_NOINTERFACE;
    }
    if ((mask & ~Supported) || (mask & ~enabled)) {
        return E_FAIL;
    }
    control_.ControlKind().safety->add(enabled & Supported);
    return S_OK;
}

}  // namespace halvane
