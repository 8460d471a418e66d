#pragma once

#include <cstddef>
#include <cstdint>

#include "data/data_element.h"

namespace halvane {

/// The three values that describe a grey-scale or palette colour table (PS3.3 C.11.1.1, C.7.6.3.1.5).
struct LUTDescriptor {
    static constexpr std::size_t MostEntries = 0x10000;

    std::size_t entries = 0;
    std::uint16_t firstMapped = 0;
    int bits = 16;

    static LUTDescriptor From(const CDataElement& element) {
        const std::size_t count = element.GetBinary<std::uint16_t>(0);
        return {.entries = count == 0 ? MostEntries : count,
                .firstMapped = element.GetBinary<std::uint16_t>(1),
                .bits = element.GetBinary<std::uint16_t>(2)};
    }

    /// Some writers give each 8-bit entry a word of its own, which only the length of the data betrays.
    bool HasByteEntries(const CDataElement& data) const { return bits == 8 && data.CountOf<std::uint16_t>() < entries; }
};

}  // namespace halvane
