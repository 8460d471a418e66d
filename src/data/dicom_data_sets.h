#pragma once

#include "data/dicom_data_set.h"
#include "frame/host_value.h"
#include "frame/owner_array.h"

namespace halvane {

/// A host's list of data sets, and the items of every sequence.
class DicomDataSets final : public AddressCmdTarget {
public:
    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    COwnerArray<DicomDataSet>& Items() { return items_; }

    /// Appends a new data set that shares the message.
    CDispPtr<DicomDataSet> AddMessage(SmartPtr<CMessage> message);

private:
    COwnerArray<DicomDataSet> items_;
    HostValue hostTag_;
};

}  // namespace halvane
