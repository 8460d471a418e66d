#pragma once

#include <vector>

#include "com/control_site.h"

namespace halvane {

/// Names a control's property pages, and shows them.
class ControlPages final : public InterfacePart<ISpecifyPropertyPages> {
public:
    ControlPages(Control& control, ControlSite& site) : InterfacePart(control), control_(control), site_(site) {}

    /// In the container's frame if it has one, otherwise in a modal one of the system's.
    void Show(HWND owner);

    STDMETHODIMP GetPages(CAUUID* pages) override;

private:
    std::vector<CLSID> ClassIds() const;

    Control& control_;
    ControlSite& site_;
};

}  // namespace halvane
