#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/huffman_table.h"

// Turns differences into the entropy-coded data of lossless JPEG.

namespace halvane {

/// The negative differences of a category are a class of their own, which follows that of the positive ones.
constexpr unsigned DifferenceClassCount = 2 * (LastCategory + 1);

class CategoryCounter {
public:
    void Add(std::span<const std::uint16_t> differences);
    CategoryCounts Counts() const;

private:
    /// Neighbours are counted apart, so that one need not wait for the other's sum to be stored.
    static constexpr std::size_t Lanes = 4;

    std::array<std::array<std::uint32_t, DifferenceClassCount>, Lanes> lanes_{};
};

class HuffmanEncodingTable {
public:
    /// A difference and `bias` add up to its code and further bits, which are `length` bits in all.
    struct Entry {
        std::uint32_t bias = 0;
        std::uint32_t length = 0;
    };

    explicit HuffmanEncodingTable(const HuffmanTable& table);

    const Entry& operator[](unsigned differenceClass) const { return entries_[differenceClass]; }

private:
    std::array<Entry, DifferenceClassCount> entries_{};
};

/// Appends to `output`, with a zero byte stuffed after each 0xFF.
class DifferenceWriter {
public:
    explicit DifferenceWriter(std::vector<std::uint8_t>& output) : output_(output) {}

    /// Writes `count` pixels of one sample for each table. In `differences` one component follows the other.
    void Write(std::span<const HuffmanEncodingTable> tables, const std::uint16_t* differences, std::size_t count);

    /// Fills the last byte with ones.
    void Finish();

private:
    void AppendStuffed(std::span<const std::uint8_t> bytes);

    std::vector<std::uint8_t>& output_;
    std::vector<std::uint8_t> packed_;
    /// The lowest `pendingCount_` bits do not fill a byte yet.
    std::uint64_t pending_ = 0;
    unsigned pendingCount_ = 0;
};

}  // namespace halvane
