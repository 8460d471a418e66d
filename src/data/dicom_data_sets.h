#pragma once

#include <optional>
#include <string>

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
    /// Appends the data set itself. A sequence's new item takes the character set of the data set that holds it, as
    /// ConvertItemText says.
    void Append(CDispPtr<DicomDataSet> dataSet);

    /// For the items of a sequence: the character set of the data set that holds them.
    void SetEnclosingCharacterSet(const std::string& characterSet);

private:
    COwnerArray<DicomDataSet> items_;
    HostValue hostTag_;
    /// Set once the collection is a sequence's; guarded by the lock of `items_`.
    std::optional<std::string> enclosingCharacterSet_;
};

}  // namespace halvane
