#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The Huffman tables of lossless JPEG. Their symbols are categories: the bit lengths of differences (T.81 Table H.2).

namespace halvane {

constexpr unsigned LongestHuffmanCode = 16;

/// Holds the one difference 32768, and so needs no further bits.
constexpr unsigned LastCategory = 16;
constexpr std::uint16_t LastCategoryDifference = 0x8000;

using CategoryCounts = std::array<std::uint64_t, LastCategory + 1>;

struct HuffmanCode {
    unsigned category = 0;
    unsigned bits = 0;
    unsigned length = 0;
};

/// A table as a DHT segment holds it.
struct HuffmanTable {
    /// How many codes have 1, 2, ... 16 bits. They add up to the number of `values`.
    std::array<std::uint8_t, LongestHuffmanCode> counts{};
    std::vector<std::uint8_t> values;
};

/// T.81 Annex C. Leaves out values that are no category, and those for which a faulty table has no code left.
std::vector<HuffmanCode> AssignCodes(const HuffmanTable& table);

/// T.81 Annex K.2. At least one category must occur.
HuffmanTable OptimalHuffmanTable(const CategoryCounts& counts);

}  // namespace halvane
