#pragma once

#include <string>

#include "data/message.h"
#include "platform/variant.h"

namespace halvane {

struct Conversion {
    std::string targetSyntax;
    /// For the encoder; empty for its default.
    Variant quality = {};
    /// Whether a lossy copy becomes an instance of its own.
    bool changeLossyUIDs = true;
};

/// The message to write in a transfer syntax: the data set itself where that will do, and otherwise a copy that shares
/// the unchanged elements and converts its frames one at a time as they are written. Only a lossy syntax changes a
/// sample. A lossy copy may have a new SOP Instance UID, so whatever names the instance is made from the result, which
/// is not converted a second time.
SmartPtr<CMessage> ConvertPixelsForWrite(CMessage& message, const Conversion& conversion);

/// Whether a message that ConvertPixelsForWrite returned has lost samples on the way: what its encoder, built in or a
/// plug-in, said of itself when it prepared the copy.
bool IsLossyCopy(const CMessage& written);

/// Makes the attributes of a message whose pixels were compressed true of its decoded frames.
void DescribeDecodedFrames(CMessage& message);

}  // namespace halvane
