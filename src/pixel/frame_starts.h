#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pixel/encapsulation.h"

namespace halvane {

/// For each frame, the index of its first fragment.
using FrameStarts = std::vector<std::size_t>;

/// Goes by the offset table if that agrees with the items, and otherwise by what the fragments hold. The result may
/// have another number of frames than the data set claims, and has none rather than a guess.
FrameStarts FindFrameStarts(const EncapsulatedValue& value, std::string_view syntax, std::size_t frames);

}  // namespace halvane
