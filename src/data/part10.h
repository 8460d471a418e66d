#pragma once

#include <optional>

#include "data/message_writer.h"

namespace halvane {

/// How much of a stored data set is read.
enum class ReadExtent {
    Whole,
    /// Up to the top-level Pixel Data: enough to name an image that is not to be sent.
    BeforePixelData,
};

/// Reads a Part 10 file, whose meta information becomes the message's Command(), or a bare data set in any native
/// coding.
SmartPtr<CMessage> ReadStoredMessage(CAssociationBase& store, ReadExtent extent = ReadExtent::Whole);

/// How a data set is to be stored, as the arguments of a host's Write... call say.
struct StoreOptions {
    /// Without file meta information nothing could name the syntax, so the data set is then implicit VR little endian.
    bool isPart10 = true;
    WriteOptions write;
    /// The offsets of a directory's records were laid out for this very write, so they need not be moved.
    bool recordsInPlace = false;

    /// The syntax is explicit VR little endian when it is missing or empty.
    static StoreOptions FromHost(bool isPart10, const std::optional<Variant>& transferSyntax,
                                 const std::optional<Variant>& quality);
};

/// Writes the whole of a stored data set and flushes the store.
WriteResult WriteStoredMessage(CAssociationBase& store, CMessage& message, const StoreOptions& options);

}  // namespace halvane
