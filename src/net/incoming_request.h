#pragma once

#include <optional>
#include <string>

#include "data/dicom_data_set.h"
#include "net/dicom_connection.h"

namespace halvane {

/// A request as a connection shows it to the host.
struct IncomingRequest {
    DimseMessage message;
    /// None before the first request.
    std::optional<CommandField> field;
    std::string operation = "None";
    std::string root = "None";
    /// Null before the first request.
    CDispPtr<DicomDataSet> dataSet;
    /// For a C-STORE, the connection of this module whose C-MOVE caused it, if there is one.
    CDispPtr<DicomConnection> moveOriginator;
    CDispPtr<DicomDataSet> failures = Make<DicomDataSet>();
    CDispPtr<DicomDataSet> errors = Make<DicomDataSet>();

    /// Raises Error::BadCommand for a command that is no request.
    static IncomingRequest From(const DimseMessage& request);

    /// Shows the command and data set of a message that is not to be served, such as a C-CANCEL.
    void Show(const DimseMessage& shown);

    bool IsNormalised() const { return field >= CommandField::NEventReportRequest; }
};

}  // namespace halvane
