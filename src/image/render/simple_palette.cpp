/*
 * Implements one step of a lookup chain: an optional shared table, followed by a linear function
 * and limits. Tables are loaded from a LUT sequence item or a host's array. Later rescaling,
 * inverting and stretching change just the linear function and the limits, leaving the table
 * alone, and Apply runs the parts in that order over a span of values.
 */
#include "image/render/simple_palette.h"

#include <algorithm>

#include "data/message.h"
#include "data/variant_arrays.h"
#include "image/render/lut_descriptor.h"

namespace halvane {
namespace {

/// Keeps a display level that is whole on paper from being cut to the one below by an error of rounding.
constexpr double RoundingAllowance = 1e-6;

/// Writers often give a negative value the VR US, and an implicit VR says nothing, so a large value counts as negative.
int FirstMappedInput(std::uint16_t word, VR vr, bool signedImage) {
    // A first input of 0xFC00 counts as -1024 even under the VR US, but 0x8000 under US stays
    // 32768. With a VR other than US or SS, the image's own signedness decides for smaller words.
    const bool isSigned = vr == VR::SS || word > 0x8000 || (vr != VR::US && signedImage);
    return isSigned ? static_cast<std::int16_t>(word) : word;
}

/// Data that are shorter than announced give a shorter table.
template <class Entry>
std::vector<std::int32_t> ReadEntries(const CDataElement& data, std::size_t announced) {
    std::vector<std::int32_t> entries(std::min(announced, data.CountOf<Entry>()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = data.GetBinary<Entry>(i);
    }
    return entries;
}

}  // namespace

CSimplePalettePtr::CSimplePalettePtr(int first, std::vector<std::int32_t> entries, int minimum, int maximum)
    : table_(Make<CSimplePalette>(first, std::move(entries))), minimum_(minimum), maximum_(maximum) {}

CSimplePalettePtr CSimplePalettePtr::LoadFromItem(const CMessage& message, Tag sequence, int number) {
    const SmartPtr<CMessage> item = message.GetSequenceItem(sequence, number);
    if (!item) {
        return {};
    }
    const SmartPtr<CDataElement> description = item->GetAttribute(tag::LUTDescriptor);
    const SmartPtr<CDataElement> data = item->GetAttribute(tag::LUTData);
    if (description->GetData().empty() || data->GetData().empty()) {
        return {};
    }

    const LUTDescriptor descriptor = LUTDescriptor::From(*description);
    const int first = FirstMappedInput(descriptor.firstMapped, description->GetVR(), message.IsSigned());
    if (descriptor.HasByteEntries(*data)) {
        // Byte tables keep the full 0 to 255 as limits, whatever their entries; the wider ones
        // below take the smallest and largest entry found.
        return {first, ReadEntries<std::uint8_t>(*data, descriptor.entries), 0, UINT8_MAX};
    }
    std::vector<std::int32_t> entries = data->GetVR() == VR::SS ? ReadEntries<std::int16_t>(*data, descriptor.entries)
                                                                : ReadEntries<std::uint16_t>(*data, descriptor.entries);
    const auto [minimum, maximum] = std::ranges::minmax(entries);
    return minimum == maximum ? CSimplePalettePtr() : CSimplePalettePtr(first, std::move(entries), minimum, maximum);
}

CSimplePalettePtr CSimplePalettePtr::FromVariantArray(const Variant& value, int column) {
    if (value.IsEmpty() || value.IsNull()) {
        return {};
    }
    const IntegerList numbers = VariantToIntArray(value, column);
    std::vector<std::int32_t> entries;
    for (const long number : numbers.values) {
        // Only the low 16 bits are kept, so -1 becomes 65535, in line with the limits given below.
        entries.push_back(number & UINT16_MAX);
    }
    return entries.empty() ? CSimplePalettePtr() : CSimplePalettePtr(0, std::move(entries), 0, UINT16_MAX);
}

std::span<const std::int32_t> CSimplePalettePtr::GetTable() const {
    return table_ ? table_->Entries() : std::span<const std::int32_t>();
}

std::int32_t CSimplePalettePtr::Lookup(int input) const {
    Apply({&input, 1});
    return input;
}

void CSimplePalettePtr::Apply(std::span<std::int32_t> values) const {
    if (table_) {
        const std::span<const std::int32_t> entries = table_->Entries();
        const int first = First();
        const int last = Last();
        for (std::int32_t& value : values) {
            // With a first input of -1024 and 4096 entries the last input is 3071; -2000 then
            // takes entry 0 and 5000 takes entry 4095.
            value = entries[std::clamp(value, first, last) - first];
        }
    }
    if (slope_ == 1 && intercept_ == 0 && minimum_ == -NoLimit) {
        return;
    }
    // The cast below cuts towards zero, so adding the allowance helps only where results can't be
    // negative: 2.9999999999 then gives 3 instead of 2.
    const double intercept = minimum_ >= 0 ? intercept_ + RoundingAllowance : intercept_;
    for (std::int32_t& value : values) {
        // In this order, a result that is not a number becomes the minimum.
        value = static_cast<std::int32_t>(std::min(maximum_, std::max(minimum_, slope_ * value + intercept)));
    }
}

void CSimplePalettePtr::ApplyRescale(double intercept, double slope, double minimum, double maximum) {
    // Folds the new function into the held one: slope 2 and intercept 10 followed by slope 3 and
    // intercept 5 give slope 6 and intercept 35. The old limits are dropped, not applied in
    // between.
    intercept_ = slope * intercept_ + intercept;
    slope_ *= slope;
    minimum_ = minimum;
    maximum_ = maximum;
}

void CSimplePalettePtr::Invert() {
    // With limits 0 and 255 this is 255 - x, so 10 becomes 245.
    ApplyRescale(minimum_ + maximum_, -1, minimum_, maximum_);
}

void CSimplePalettePtr::ScaleToRange(double minimum, double maximum) {
    // Stretching 100 to 300 onto 0 to 50 gives factor 0.25 and intercept -25, so 200 becomes 25.
    // When the held limits coincide, the factor 0 avoids a division by zero and sends every value
    // to the new minimum.
    const double factor = maximum_ > minimum_ ? (maximum - minimum) / (maximum_ - minimum_) : 0;
    ApplyRescale(minimum - factor * minimum_, factor, minimum, maximum);
}

}  // namespace halvane
