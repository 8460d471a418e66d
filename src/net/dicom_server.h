#pragma once

#include "com/connection_point.h"
#include "frame/automation_object.h"
#include "frame/host_value.h"
#include "net/scp_object.h"

namespace halvane {

/// A service class provider without a window to show. Its events come on the thread that created it, for as long as
/// that thread dispatches messages.
class DicomServer final : public AddressCmdTarget, private ImageReceiver {
public:
    DicomServer();

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    CSCPObject& Provider() { return provider_; }

private:
    IUnknown* FindInterface(REFIID id) override;

    void OnImageReceived(const CDispPtr<DicomImage>& image, int association, long& status) override;
    void OnImageReceivedAsync(const CDispPtr<DicomConnection>& connection, const CDispPtr<DicomImage>& image) override;

    HostValue hostTag_;
    EventSource events_{*this, Class()};
    CSCPObject provider_;
};

}  // namespace halvane
