#pragma once

#include "com/control.h"
#include "platform/query_interface.h"

namespace halvane {

/// The control's place in its container, and what the container says about it.
class ControlSite final : public InterfacePart<IOleControl> {
public:
    explicit ControlSite(Control& control) : InterfacePart(control), control_(control) {}

    CInterfacePtr<IOleClientSite> Client() const { return client_; }
    void SetClient(IOleClientSite* client) { client_ = client; }

    /// Null without a container, or when its site lacks the interface.
    template <class Interface>
    CInterfacePtr<Interface> As() const {
        return Query<Interface>(client_.Get());
    }

    std::optional<OleColour> AmbientBackColor() const;
    LCID AmbientLocale() const;

    STDMETHODIMP GetControlInfo(CONTROLINFO* information) override;
    STDMETHODIMP OnMnemonic(MSG* /*message*/) override { return S_OK; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
    STDMETHODIMP FreezeEvents(BOOL freeze) override;

private:
    std::optional<std::int64_t> AmbientNumber(DISPID id) const;

    Control& control_;
    CInterfacePtr<IOleClientSite> client_;
};

}  // namespace halvane
