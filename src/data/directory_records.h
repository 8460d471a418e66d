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

/// Finds or makes the instance's patient, study, series and own record, and returns them in that order. The records
/// describe the instance that a file of the image in the transfer syntax holds: a lossy copy's, which has its own SOP
/// Instance UID unless the setting "ChangeLossyUIDs" is off, is the one that WriteFile writes while the image stays as
/// it is. A record joins the tree only when it is complete.
CDispPtr<DicomDataSets> AddDirectoryRecords(DicomDataSet& directory, CMessage& image, const ReferencedFile& file);

/// The `AddToDirectory` method. It renders icons, and so is defined in image/.
Member AddToDirectoryMethod(DISPID id);

}  // namespace halvane
