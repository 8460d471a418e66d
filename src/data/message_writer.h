#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/message.h"
#include "data/stream.h"
#include "platform/variant.h"

namespace halvane {

class DicomDataSet;

struct WriteOptions {
    /// Empty for implicit VR little endian.
    std::string transferSyntax;
    /// For the compressor; empty for its default.
    Variant quality = {};
    /// False leaves out SOP Class UID and SOP Instance UID, as a DICOMDIR does.
    bool writeIdentity = true;
    /// Told of each sequence item with the stream's BytesWritten() at the item's tag.
    std::function<void(const DicomDataSet& item, std::uint64_t position)> onItem = nullptr;
};

struct WriteResult {
    /// The stream's BytesWritten() where the top-level Pixel Data element begins.
    std::optional<std::uint64_t> pixelDataPosition;
};

/// Writes the message's elements, with defined lengths, under its lock. The stream is not flushed.
WriteResult WriteMessage(CAssociationBase& stream, CMessage& message, const WriteOptions& options);

/// The bytes that WriteMessage would write.
std::uint64_t MeasureMessage(CMessage& message, const WriteOptions& options);

}  // namespace halvane
