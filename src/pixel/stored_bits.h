#pragma once

#include <cstdint>
#include <span>

#include "data/message.h"

namespace halvane {

/// Where a sample's value lies among the bits allocated to it (PS3.5 8.1.1).
struct StoredBits {
    /// 8, 16, 24 or 32.
    int allocated = 16;
    int stored = 16;
    /// The number of bits below the value.
    int shift = 0;
    bool isSigned = false;

    /// Attributes that are missing or contradict each other give way to the lowest bits, or to all of them.
    static StoredBits Of(const CMessage& image);

    /// There is nothing to extract.
    bool IsWhole() const { return stored == allocated && !isSigned; }
    std::int32_t Lowest() const;
    std::int32_t Highest() const;

    /// As many ones as there are stored bits.
    std::int64_t Mask() const { return (std::int64_t{1} << stored) - 1; }

    std::int64_t ValueOf(std::uint32_t pattern) const {
        const std::int64_t signBit = isSigned ? std::int64_t{1} << (stored - 1) : 0;
        return ((pattern >> shift & Mask()) ^ signBit) - signBit;
    }
    /// The values of consecutive bit patterns.
    void FillValues(int firstPattern, std::span<std::int32_t> values) const;
};

}  // namespace halvane
