#pragma once

#include <string>

#include "data/message.h"
#include "data/stream.h"

namespace halvane {

struct ReadOptions {
    Coding coding;
    /// Recorded in the message and its pixel data; empty for a data set whose coding was guessed.
    std::string transferSyntax;
    /// Leaves the top-level Pixel Data and whatever follows it unread.
    bool stopAtPixelData = false;
};

/// Reads elements into the message until the stream has no more. Group lengths and padding are not kept. Data that end
/// inside an element raise Error::EndOfFile, unless that element comes after Pixel Data.
void ReadMessage(CAssociationBase& stream, CMessage& message, const ReadOptions& options);

/// Reads the elements of group 0002, in explicit or implicit VR little endian, and leaves the stream at the data set.
SmartPtr<CMessage> ReadFileMetaInformation(CAssociationBase& stream);

/// Whether the element with which the bytes begin seems to be in explicit VR: two capital letters follow its tag.
bool LooksExplicit(std::span<const std::uint8_t> element);

}  // namespace halvane
