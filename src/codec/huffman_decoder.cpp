/*
 * Decodes lossless JPEG differences through a 64-bit window whose highest bit is the next one.
 * EntropySegment first removes the stuffed bytes and adds padding, HuffmanDecodingTable maps the
 * window's leading bits to a length and a bias, and DifferenceReader consumes them. The reader
 * only points into the segment, which must therefore outlive it and not be loaded again meanwhile.
 */
#include "codec/huffman_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace halvane {
namespace {

constexpr unsigned BitsAfterRefill = 56;
constexpr unsigned LongestDifference = LongestHuffmanCode + LastCategory;

static_assert(2 * (HuffmanDecodingTable::LookupBits + LastCategory) <= BitsAfterRefill,
              "One refill must serve two differences that Lookup finds");

}  // namespace

// From 12 FF 00 34 FF D9 the first round keeps 12 FF and skips the 00; the second keeps 34 and
// stops with `input` at FF D9. An FF that is the very last byte also stops the loop and stays in
// `input`.
void EntropySegment::Load(ByteReader& input) {
    bytes_.clear();
    bytes_.reserve(input.Remaining() + Padding);
    while (!input.AtEnd()) {
        const std::span<const std::uint8_t> rest = input.Rest();
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(rest.data(), 0xFF, rest.size()));
        const std::size_t plain = found ? found - rest.data() : rest.size();
        const bool stuffed = plain + 1 < rest.size() && rest[plain + 1] == 0;
        const std::span<const std::uint8_t> run = input.Take(stuffed ? plain + 1 : plain);
        bytes_.insert(bytes_.end(), run.begin(), run.end());
        if (!stuffed) {
            break;
        }
        input.Skip(1);
    }
    // Refill reads eight bytes from as far as the end of the data, so the padding keeps that read
    // inside the buffer.
    bytes_.resize(bytes_.size() + Padding);
}

HuffmanDecodingTable::HuffmanDecodingTable(const HuffmanTable& table, bool lastCategoryHasBits)
    : lastCategoryHasBits_(lastCategoryHasBits) {
    for (const HuffmanCode& code : AssignCodes(table)) {
        if (code.length >= LookupBits) {
            longCodes_.push_back(code);
            continue;
        }
        // Each code fills all entries that begin with it, the lower half for a following 0 bit
        // (negative), the upper for a 1. Code 101 has half = 128: entries 1280 to 1407 are
        // negative, 1408 to 1535 positive.
        const unsigned half = 1u << (LookupBits - code.length - 1);
        const auto first = entries_.begin() + std::size_t{code.bits} * 2 * half;
        std::fill_n(first, half, EntryFor(code, false));
        std::fill_n(first + half, half, EntryFor(code, true));
    }
}

HuffmanDecodingTable::Entry HuffmanDecodingTable::Search(std::uint64_t window) const {
    for (const HuffmanCode& code : longCodes_) {
        if (window >> (64 - code.length) == code.bits) {
            return EntryFor(code, (window << code.length) >> 63);
        }
    }
    return {};
}

// For code 101 of category 3, the negative bias is (1 - 8) - (5 << 3) = -47. Further bits 010 make
// the whole number 101010 = 42, and 42 - 47 = -5. Both signs give the same entry for the last
// category.
HuffmanDecodingTable::Entry HuffmanDecodingTable::EntryFor(const HuffmanCode& code, bool positive) const {
    unsigned furtherBits = code.category;
    unsigned base = positive ? 0 : 1 - (1u << code.category);  // T.81 Figure F.12
    if (code.category == LastCategory) {
        furtherBits = lastCategoryHasBits_ ? LastCategory : 0;
        base = lastCategoryHasBits_ ? 0 : LastCategoryDifference;
    }
    return {.bias = static_cast<std::uint16_t>(base - (code.bits << furtherBits)),
            .length = static_cast<std::uint8_t>(code.length + furtherBits)};
}

// The skip is capped so that one Take can serve it from a refilled window.
DifferenceReader::DifferenceReader(const EntropySegment& segment, unsigned badCodeSkipBits)
    : data_(segment.Data()), size_(segment.Size()), badCodeSkipBits_(std::min(badCodeSkipBits, LongestDifference)) {}

// The word also brings bits that are not counted yet. The next refill puts the same bits in the same places.
[[gnu::always_inline]] inline void DifferenceReader::Refill() {
    std::uint64_t word;
    std::memcpy(&word, data_ + std::min(offset_, size_), sizeof word);
    window_ |= __builtin_bswap64(word) >> available_;
    // With 10 bits available, 6 bytes are added, and 10 | 56 = 58. The offset may pass size_,
    // though the read does not; EndingHere relies on that.
    offset_ += (63 - available_) / 8;
    available_ |= BitsAfterRefill;
}

// `length` must be from 1 to available_, as a shift by 64 is undefined.
[[gnu::always_inline]] inline std::uint64_t DifferenceReader::Take(unsigned length) {
    const std::uint64_t before = window_;
    window_ <<= length;
    available_ -= length;
    return before >> (64 - length);
}

[[gnu::always_inline]] inline std::uint16_t DifferenceReader::Next(const HuffmanDecodingTable& table) {
    if (const HuffmanDecodingTable::Entry& entry = table.Lookup(window_); entry.length != 0) [[likely]] {
        return static_cast<std::uint16_t>(Take(entry.length) + entry.bias);
    }
    // A long code may need more bits than an earlier difference left. The refill at the end
    // restores what the next call in Read counts on. With no bits to skip, a bad code stays in the
    // window and the same table meets it again.
    Refill();
    std::uint16_t difference = 0;
    if (const HuffmanDecodingTable::Entry entry = table.Search(window_); entry.length != 0) {
        difference = static_cast<std::uint16_t>(Take(entry.length) + entry.bias);
    } else {
        metBadCode_ = true;
        if (badCodeSkipBits_ != 0) {
            Take(badCodeSkipBits_);
        }
    }
    Refill();
    return difference;
}

void DifferenceReader::Read(std::span<const HuffmanDecodingTable> tables, std::uint16_t* differences,
                            std::size_t count) {
    DifferenceReader reader = *this;  // A local copy stays in registers.
    std::size_t x = 0;
    if (tables.size() == 1) {
        for (; x + 2 <= count; x += 2) {
            reader.Refill();
            differences[x] = reader.Next(tables[0]);
            differences[x + 1] = reader.Next(tables[0]);
        }
    }
    for (; x < count; ++x) {
        for (std::size_t component = 0; component < tables.size(); ++component) {
            reader.Refill();
            // The stream alternates between components at each pixel: with a count of 100, pixel 5
            // of component 2 goes to index 205.
            differences[component * count + x] = reader.Next(tables[component]);
        }
    }
    *this = reader;
}

void DifferenceReader::SkipLastCategoryBits() {
    Refill();
    const std::uint64_t next = window_ >> (64 - LastCategory);
    if (next == LastCategoryDifference || next == LastCategoryDifference - 1) {
        Take(LastCategory);
    }
}

bool DifferenceReader::AtBadCode(const HuffmanDecodingTable& table) {
    Refill();
    return table.Lookup(window_).length == 0 && table.Search(window_).length == 0;
}

DifferenceReader::Ending DifferenceReader::EndingHere() {
    Refill();
    // Stopping 3 bits before the end of 10 bytes gives offset_ 17 and available_ 59, so (10 - 17)
    // * 8 + 59 = 3. A negative result means that bits beyond the data were consumed.
    const std::int64_t unused =
        (static_cast<std::int64_t>(size_) - static_cast<std::int64_t>(offset_)) * 8 + available_;
    if (unused < 0) {
        return Ending::TooEarly;
    }
    if (unused >= 8) {
        return Ending::UnusedBytes;
    }
    // JPEG pads the last byte with ones. The window holds zeros beyond the data, so the run of
    // ones cannot count too far.
    return std::countl_one(window_) == unused ? Ending::Exact : Ending::WrongPadding;
}

}  // namespace halvane
