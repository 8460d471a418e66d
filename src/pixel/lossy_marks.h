#pragma once

#include <string_view>

#include "data/message.h"

// What a data set has to say of itself after lossy compression (PS3.3 C.7.6.1.1.5).

namespace halvane {

/// With a `newInstanceUID` it also becomes that instance, and refers to the one that it was.
void MarkAsLossy(CMessage& copy, std::string_view derivation, std::string_view newInstanceUID = {});

/// The Lossy Image Compression Method of a transfer syntax's compression (PS3.3 C.7.6.1.1.5.1); empty for a syntax
/// whose standard that list does not name.
std::string_view LossyCompressionMethod(std::string_view transferSyntax);

/// Behind the ratios and methods of earlier compressions. The method goes in only where every earlier ratio has one,
/// since each method value belongs to the ratio value in its place, and it is left out when it is empty.
void AddCompressionRatio(CMessage& copy, double ratio, std::string_view method);

/// Pixels held in lossy JPEG have been through that compression last, whatever the writer of their data set recorded:
/// they are lossy, and where it gave the ratio of that compression alone, the method goes beside it.
void RecordStoredCompression(CMessage& image, std::string_view storedSyntax);

}  // namespace halvane
