#pragma once

#include <functional>
#include <string>

#include "data/dicom_data_sets.h"

// The records by which a DICOMDIR lists an instance (PS3.3 F.5).

namespace halvane {

struct ReferencedFile {
    std::string path;
    std::string transferSyntax;
    /// Asked only for a new IMAGE record; null for no icon.
    std::function<SmartPtr<CMessage>()> makeIcon;
};

/// Finds or makes the instance's patient, study, series and own record, and returns them in that order. A record joins
/// the tree only when it is complete.
CDispPtr<DicomDataSets> AddDirectoryRecords(DicomDataSet& directory, const CMessage& instance,
                                            const ReferencedFile& file);

/// The `AddToDirectory` method. It renders icons, and so is defined in image/.
Member AddToDirectoryMethod(DISPID id);

}  // namespace halvane
