/*
 * Counts how often each category of difference occurs, and packs differences into Huffman-coded
 * bits. Both jobs look a difference up in one shared table of classes, which join category and
 * sign and are worked out on first use. An encoding table gives each class a number to add and a
 * length, so that code and further bits go out in one step. Write keeps up to 7 bits back for the
 * next call, and Finish puts out the last of them.
 */
#include "codec/huffman_encoder.h"

#include <bit>
#include <cstring>

namespace halvane {
namespace {

constexpr unsigned DifferenceCount = 0x10000;
constexpr std::size_t MostBytesPerDifference = 4;

constexpr unsigned ClassOf(unsigned category, bool negative) {
    return 2 * category + negative;
}

/// The class of every difference. Images keep to its two ends, and so to a few lines of the cache.
const std::uint8_t* DifferenceClasses() {
    static const auto classes = [] {
        std::array<std::uint8_t, DifferenceCount> table;
        for (unsigned difference = 0; difference < DifferenceCount; ++difference) {
            // 0xFFFD stands for -3: its magnitude 3 has 2 bits, so its class is 2 * 2 + 1 = 5.
            // 0x8000 counts as positive and gets class 32.
            const bool negative = difference > LastCategoryDifference;
            const unsigned magnitude = negative ? DifferenceCount - difference : difference;
            table[difference] = static_cast<std::uint8_t>(ClassOf(std::bit_width(magnitude), negative));
        }
        return table;
    }();
    return classes.data();
}

/// Packs bits without a branch: each step stores a whole word, and moves on by the bytes that are complete.
struct BitPacker {
    std::uint8_t* next;
    std::uint64_t bits;
    unsigned count;

    // At most 7 bits wait and an entry adds at most 31, so 64 bits hold both. With 5 waiting and 6
    // new ones, `count` is 11: one byte is complete, and 3 bits stay for the next call, which
    // stores their byte again.
    void Put(std::uint16_t difference, const HuffmanEncodingTable::Entry& entry) {
        bits = bits << entry.length | (difference + entry.bias);
        count += entry.length;
        // The shift drops bits that are already written, and the swap puts the first bit into the
        // lowest byte of a little-endian word.
        const std::uint64_t word = __builtin_bswap64(bits << (64 - count));
        std::memcpy(next, &word, sizeof word);
        next += count / 8;
        count %= 8;
    }
};

}  // namespace

void CategoryCounter::Add(std::span<const std::uint16_t> differences) {
    const std::uint8_t* classes = DifferenceClasses();
    std::size_t at = 0;
    for (; at + Lanes <= differences.size(); at += Lanes) {
#pragma GCC unroll 4
        for (std::size_t lane = 0; lane < Lanes; ++lane) {
            ++lanes_[lane][classes[differences[at + lane]]];
        }
    }
    // The last one to three may go to any lane, as Counts adds them all up.
    for (; at < differences.size(); ++at) {
        ++lanes_[0][classes[differences[at]]];
    }
}

CategoryCounts CategoryCounter::Counts() const {
    CategoryCounts counts{};
    for (const auto& lane : lanes_) {
        for (unsigned category = 0; category <= LastCategory; ++category) {
            counts[category] += lane[ClassOf(category, false)] + lane[ClassOf(category, true)];
        }
    }
    return counts;
}

HuffmanEncodingTable::HuffmanEncodingTable(const HuffmanTable& table) {
    for (const HuffmanCode& code : AssignCodes(table)) {
        if (code.category == LastCategory) {
            entries_[ClassOf(LastCategory, false)] = {code.bits - LastCategoryDifference, code.length};
            continue;
        }
        // T.81 F.1.2.1.1: the further bits are the lowest of the difference, less one if it is negative.
        const unsigned prefix = code.bits << code.category;
        const unsigned length = code.length + code.category;
        entries_[ClassOf(code.category, false)] = {prefix, length};
        entries_[ClassOf(code.category, true)] = {prefix + (1u << code.category) - 1 - DifferenceCount, length};
    }
}

void DifferenceWriter::Write(std::span<const HuffmanEncodingTable> tables, const std::uint16_t* differences,
                             std::size_t count) {
    // An entry has at most 16 + 15 = 31 bits. The further word is room for Put, which stores 8
    // bytes however few are complete.
    packed_.resize(count * tables.size() * MostBytesPerDifference + sizeof(std::uint64_t));
    const std::uint8_t* classes = DifferenceClasses();
    BitPacker packer{packed_.data(), pending_, pendingCount_};
    if (tables.size() == 1) {
        for (const std::uint16_t difference : std::span(differences, count)) {
            packer.Put(difference, tables[0][classes[difference]]);
        }
    } else {
        for (std::size_t x = 0; x < count; ++x) {
            for (std::size_t component = 0; component < tables.size(); ++component) {
                const std::uint16_t difference = differences[component * count + x];
                packer.Put(difference, tables[component][classes[difference]]);
            }
        }
    }
    pending_ = packer.bits;
    pendingCount_ = packer.count;
    AppendStuffed({packed_.data(), packer.next});
}

void DifferenceWriter::Finish() {
    if (pendingCount_ != 0) {
        // Three waiting bits 101 become 10111111. They still count as waiting afterwards, so this
        // call comes last and only once.
        const auto last = static_cast<std::uint8_t>(pending_ << (8 - pendingCount_) | 0xFF >> pendingCount_);
        AppendStuffed({&last, 1});
    }
}

void DifferenceWriter::AppendStuffed(std::span<const std::uint8_t> bytes) {
    while (const auto* found = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0xFF, bytes.size()))) {
        output_.insert(output_.end(), bytes.data(), found + 1);
        output_.push_back(0);
        bytes = bytes.subspan(found + 1 - bytes.data());
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

}  // namespace halvane
