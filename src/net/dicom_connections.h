#pragma once

#include "frame/host_value.h"
#include "frame/owner_array.h"
#include "net/dicom_connection.h"

namespace halvane {

/// A host's list of connections.
class DicomConnections final : public AddressCmdTarget {
public:
    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    COwnerArray<DicomConnection>& Items() { return items_; }

private:
    COwnerArray<DicomConnection> items_;
    HostValue hostTag_;
};

/// A new list of every live connection of the module, the oldest first.
CDispPtr<DicomConnections> CurrentConnections();

}  // namespace halvane
