#pragma once

#include <string_view>

#include "data/message.h"

// What a data set has to say of itself after lossy compression (PS3.3 C.7.6.1.1.5).

namespace halvane {

/// With `newInstance` it also gets a UID of its own, and refers to the one that it had.
void MarkAsLossy(CMessage& copy, std::string_view derivation, bool newInstance);

/// Behind the ratios of earlier compressions.
void AddCompressionRatio(CMessage& copy, double ratio);

}  // namespace halvane
