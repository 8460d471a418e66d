#pragma once

#include <compare>
#include <cstdint>

namespace halvane {

struct Tag {
    std::uint16_t group = 0;
    std::uint16_t element = 0;

    /// Hosts pass both numbers as longs, of which the low 16 bits count.
    static constexpr Tag FromHost(long hostGroup, long hostElement) {
        return {static_cast<std::uint16_t>(hostGroup), static_cast<std::uint16_t>(hostElement)};
    }

    constexpr std::uint32_t Key() const { return std::uint32_t{group} << 16 | element; }
    constexpr bool IsPrivate() const { return group % 2 == 1; }

    /// The same attribute in another repeating group (curves, overlays).
    constexpr Tag InGroup(std::uint16_t otherGroup) const { return {otherGroup, element}; }

    friend constexpr bool operator==(Tag a, Tag b) { return a.Key() == b.Key(); }
    friend constexpr std::strong_ordering operator<=>(Tag a, Tag b) { return a.Key() <=> b.Key(); }
};

}  // namespace halvane
