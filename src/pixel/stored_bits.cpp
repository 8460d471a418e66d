#include "pixel/stored_bits.h"

#include <algorithm>

namespace halvane {

StoredBits StoredBits::Of(const CMessage& image) {
    const int allocated = std::clamp((image.GetBitsAllocated() + 7) / 8 * 8, 8, 32);
    const int claimed = image.GetUS(tag::BitsStored);
    const int stored = claimed == 0 ? allocated : std::min(claimed, allocated);
    const int highBit = image.GetUS(tag::HighBit);
    return {.allocated = allocated,
            .stored = stored,
            .shift = highBit < allocated ? std::max(0, highBit + 1 - stored) : 0,
            .isSigned = image.IsSigned()};
}

std::int32_t StoredBits::Lowest() const {
    return isSigned ? -Highest() - 1 : 0;
}

std::int32_t StoredBits::Highest() const {
    const int magnitudeBits = std::min(isSigned ? stored - 1 : stored, 31);
    return static_cast<std::int32_t>((1U << magnitudeBits) - 1);
}

void StoredBits::FillValues(int firstPattern, std::span<std::int32_t> values) const {
    const int below = shift;
    const std::uint32_t mask = IsWhole() ? UINT32_MAX : UINT32_MAX >> (32 - stored);
    const std::uint32_t signBit = isSigned ? 1U << (stored - 1) : 0;
    auto pattern = static_cast<std::uint32_t>(firstPattern);
    for (std::int32_t& value : values) {
        value = static_cast<std::int32_t>(((pattern++ >> below & mask) ^ signBit) - signBit);
    }
}

}  // namespace halvane
