#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/data_element.h"

namespace halvane {

/// The `size` entries of Segmented Palette Color Lookup Table Data (PS3.3 C.7.9.2); those that the segments don't reach
/// are 0. Raises Error::System for an unknown opcode, and for segments that refer to each other without end.
std::vector<std::uint16_t> ExpandSegmentedLUT(const CDataElement& data, std::size_t size);

}  // namespace halvane
