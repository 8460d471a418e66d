#pragma once

#include <cstdint>
#include <string>

#include "net/dicom_connection.h"

namespace halvane {

/// One of the six DIMSE-N requests (PS3.7 section 10).
struct NormalisedRequest {
    CommandField field;
    std::string sopClass;
    /// An N-CREATE may leave it to the peer.
    std::string instance = {};
    /// Of an N-ACTION or N-EVENT-REPORT.
    std::uint16_t typeId = 0;
    /// Null or empty for none. For an N-GET, its tags are those of the attributes asked for.
    SmartPtr<CMessage> dataSet = nullptr;
};

/// Starts the request as the connection's next operation. The response is among the connection's results; its status
/// raises nothing.
void StartNormalised(DicomConnection& connection, const NormalisedRequest& request);

}  // namespace halvane
