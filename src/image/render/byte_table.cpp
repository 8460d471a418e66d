/*
 * Translates runs of 8-bit or 16-bit samples into bytes through a narrowed table. Long 16-bit runs
 * go eight at a time, and the rest one by one.
 */
#include "image/render/byte_table.h"

#include <emmintrin.h>

#include <algorithm>

#include "image/render/source_pixels.h"

namespace halvane {
namespace {

template <class Sample>
void LookUpEach(const std::uint8_t* table, std::span<const Sample> samples, std::uint8_t* to) {
#pragma GCC unroll 8
    for (const Sample sample : samples) {
        *to++ = table[sample];
    }
}

/// Memory accesses set the pace, so samples are read in pairs and the results written together.
void LookUpEight(const std::uint8_t* table, const std::uint16_t* samples, std::uint8_t* to) {
    const auto first = [=](std::size_t pair) {
        // Reads the wanted entry and its neighbour as one little-endian word, with the wanted one
        // in the low byte. For the last entry, the neighbour is the spare one.
        return LoadAs<short>(table + (LoadAs<std::uint32_t>(samples + 2 * pair) & 0xFFFF));
    };
    const auto second = [=](std::size_t pair) {
        return LoadAs<short>(table + (LoadAs<std::uint32_t>(samples + 2 * pair) >> 16));
    };
    const __m128i words =
        _mm_setr_epi16(first(0), second(0), first(1), second(1), first(2), second(2), first(3), second(3));
    // Clears the neighbours. Packing saturates, so a word of 0x1234 would otherwise become 255 in
    // place of 0x34.
    const __m128i lowBytes = _mm_and_si128(words, _mm_set1_epi16(0xFF));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(lowBytes, lowBytes));
}

}  // namespace

ByteTable::ByteTable(std::span<const std::int32_t> entries) : entries_(entries.size() + 1) {
    std::ranges::transform(entries, entries_.begin(),
                           [](std::int32_t entry) { return static_cast<std::uint8_t>(entry); });
}

void ByteTable::LookUp(std::span<const std::uint8_t> samples, std::uint8_t* to) const {
    LookUpEach(entries_.data(), samples, to);
}

void ByteTable::LookUp(std::span<const std::uint16_t> samples, std::uint8_t* to) const {
    const std::uint8_t* const table = entries_.data();
    // Of 21 samples, 16 go in eights and 5 remain.
    const std::size_t inEights = samples.size() / 8 * 8;
#pragma GCC unroll 2
    for (std::size_t done = 0; done < inEights; done += 8) {
        LookUpEight(table, samples.data() + done, to + done);
    }
    LookUpEach(table, samples.subspan(inEights), to + inEights);
}

}  // namespace halvane
