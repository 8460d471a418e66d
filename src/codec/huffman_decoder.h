#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/byte_reader.h"
#include "codec/huffman_table.h"

// Turns the entropy-coded data of lossless JPEG into differences.

namespace halvane {

/// The data between two markers, without their stuffed bytes.
class EntropySegment {
public:
    /// Leaves `input` at the next marker, or at its end.
    void Load(ByteReader& input);

    /// A word of zeros follows the last byte.
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size() - Padding; }

private:
    static constexpr std::size_t Padding = sizeof(std::uint64_t);

    std::vector<std::uint8_t> bytes_;
};

class HuffmanDecodingTable {
public:
    /// A code and its further bits are `length` bits in all. Taken as one number, they and `bias` add up to the
    /// difference, modulo 65536.
    struct Entry {
        std::uint16_t bias = 0;
        std::uint8_t length = 0;
    };

    /// Enough for all but rare codes, with the bit after them, which gives the sign.
    static constexpr unsigned LookupBits = 11;

    HuffmanDecodingTable(const HuffmanTable& table, bool lastCategoryHasBits);

    /// The next bit is the highest of `window`. The length is 0 for a long code, which Search finds, or a bad one.
    const Entry& Lookup(std::uint64_t window) const { return entries_[window >> (64 - LookupBits)]; }
    Entry Search(std::uint64_t window) const;

private:
    Entry EntryFor(const HuffmanCode& code, bool positive) const;

    std::array<Entry, 1 << LookupBits> entries_{};
    std::vector<HuffmanCode> longCodes_;
    bool lastCategoryHasBits_;
};

/// Reads a segment, and zero bits beyond it. A bad code counts as a difference of 0.
class DifferenceReader {
public:
    /// How the data end, from worst to best.
    enum class Ending { TooEarly, UnusedBytes, WrongPadding, Exact };

    DifferenceReader(const EntropySegment& segment, unsigned badCodeSkipBits);

    /// Reads `count` pixels of one sample for each table. In `differences` one component follows the other.
    void Read(std::span<const HuffmanDecodingTable> tables, std::uint16_t* differences, std::size_t count);

    /// Drops the next 16 bits if they are those that some encoders wrongly write after a code of the last category.
    void SkipLastCategoryBits();

    bool AtBadCode(const HuffmanDecodingTable& table);
    bool MetBadCode() const { return metBadCode_; }
    Ending EndingHere();

private:
    void Refill();
    std::uint64_t Take(unsigned length);
    std::uint16_t Next(const HuffmanDecodingTable& table);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    std::uint64_t window_ = 0;
    unsigned available_ = 0;
    unsigned badCodeSkipBits_;
    bool metBadCode_ = false;
};

}  // namespace halvane
