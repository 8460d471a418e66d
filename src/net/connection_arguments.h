#pragma once

#include <string>
#include <vector>

#include "data/part10.h"
#include "net/operations.h"

// The many forms in which a host may give a connection something to send, read or write.

namespace halvane {

/// An image, a collection of them, a stream, a database field, or one or more file names. A collection is taken as it
/// is now, and a stream or field is read now, on the calling thread; files are read when their turn comes. Raises
/// Error::NotImageOrImages.
std::vector<ImageSource> ImageSourcesFrom(const Variant& images);

/// Nothing, a data set or a collection of them. Raises Error::NotDataSetOrDataSets.
std::vector<SmartPtr<CMessage>> DataSetsFrom(IUnknown* data);

/// A text or a list of texts, trimmed. Raises Error::NotImageOrImages.
std::vector<std::wstring> NamesFrom(const Variant& names);

/// Writes to a stream, a database field or the file that a text names, and returns the number of bytes. Raises
/// Error::NotImageOrImages.
std::uint64_t WriteToDestination(CMessage& message, const Variant& destination, const StoreOptions& options);

}  // namespace halvane
