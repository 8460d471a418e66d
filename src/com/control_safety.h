#pragma once

#include "com/control.h"

#include <objsafe.h>

namespace halvane {

/// How a container that runs untrusted scripts asks for safety. The control's description has `safety`.
class ControlSafety final : public InterfacePart<IObjectSafety> {
public:
    explicit ControlSafety(Control& control) : InterfacePart(control), control_(control) {}

    STDMETHODIMP GetInterfaceSafetyOptions(REFIID id, DWORD* supported, DWORD* enabled) override;
    /// Options are only ever added.
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID id, DWORD mask, DWORD enabled) override;

private:
    Control& control_;
};

}  // namespace halvane
