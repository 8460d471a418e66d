#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/message.h"
#include "data/stream.h"
#include "frame/settings.h"
#include "platform/variant.h"

namespace halvane {

class DicomDataSet;

/// Told of each sequence item with the stream's BytesWritten() at the item's tag.
using ItemPositions = std::function<void(const DicomDataSet& item, std::uint64_t position)>;

struct WriteOptions {
    /// Empty for implicit VR little endian.
    std::string transferSyntax;
    /// For the compressor; empty for its default.
    Variant quality = {};
    /// False leaves out the message's own SOP Class UID and SOP Instance UID, which a DICOMDIR has in its file meta
    /// information alone, and a normalised response in its command.
    bool writeIdentity = true;
    /// For the data set of a Part 10 file. It leaves out groups 0002 and 0000, whose places are the file meta
    /// information and a command (PS3.10 7.1, PS3.7 6.3), and group lengths, which are retired in a data set (PS3.5
    /// 7.2) and could only be a guess of the host's.
    bool isFileDataSet = false;
    ItemPositions onItem = nullptr;
    /// Whether an image gets a new SOP Instance UID when it is compressed with loss.
    bool changeLossyUIDs = GetRegFlag("ChangeLossyUIDs", true);
};

struct WriteResult {
    /// The stream's BytesWritten() where the top-level Pixel Data element begins.
    std::optional<std::uint64_t> pixelDataPosition;
};

/// What WriteMessage would write for the message (see ConvertPixelsForWrite). Whoever names the instance ahead of its
/// elements, in file meta information or a command, takes the UID from this and then writes it.
SmartPtr<CMessage> MessageToWrite(CMessage& message, const WriteOptions& options);

/// Writes the message's elements, with defined lengths, under its lock. The stream is not flushed.
WriteResult WriteMessage(CAssociationBase& stream, CMessage& message, const WriteOptions& options);

/// The bytes that WriteMessage would write.
std::uint64_t MeasureMessage(CMessage& message, const WriteOptions& options);

}  // namespace halvane
