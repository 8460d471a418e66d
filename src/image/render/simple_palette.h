#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "data/tag.h"
#include "frame/reference_count.h"
#include "platform/variant.h"

namespace halvane {

class CMessage;

/// The outputs for a run of input values. "Palette" here means lookup table. It never changes, so it can be shared.
class CSimplePalette : public CReferenceCount {
public:
    CSimplePalette(int first, std::vector<std::int32_t> entries) : first_(first), entries_(std::move(entries)) {}

    int First() const { return first_; }
    int Last() const { return first_ + static_cast<int>(entries_.size()) - 1; }
    std::span<const std::int32_t> Entries() const { return entries_; }

private:
    int first_;
    std::vector<std::int32_t> entries_;
};

/// One step of a lookup chain: an optional table, then a linear stage, then limits. It starts as the identity.
class CSimplePalettePtr {
public:
    CSimplePalettePtr() = default;
    /// The entries, of which there is at least one, lie within the limits.
    CSimplePalettePtr(int first, std::vector<std::int32_t> entries, int minimum, int maximum);

    /// Item `number` (from 1) of a LUT sequence. The identity when it is missing or constant.
    static CSimplePalettePtr LoadFromItem(const CMessage& message, Tag sequence, int number);
    /// From a host's number or array; of a two-dimensional array, the given column. Empty and Null give the identity.
    static CSimplePalettePtr FromVariantArray(const Variant& value, int column);

    bool IsIdentity() const { return !table_ && slope_ == 1 && intercept_ == 0; }
    /// Empty when there is no table.
    std::span<const std::int32_t> GetTable() const;
    // The inputs that the table covers; there has to be one.
    int First() const { return table_->First(); }
    int Last() const { return table_->Last(); }

    /// The output for an input; one outside the table counts as the nearest inside.
    std::int32_t Lookup(int input) const;
    /// Replaces each value by its output.
    void Apply(std::span<std::int32_t> values) const;

    /// Appends a linear function, whose limits replace those held.
    void ApplyRescale(double intercept, double slope, double minimum = -NoLimit, double maximum = NoLimit);
    /// Turns the range between the limits upside down.
    void Invert();
    /// Stretches the range between the limits to a new one.
    void ScaleToRange(double minimum, double maximum);

    /// Tables are equal only when they are shared.
    bool operator==(const CSimplePalettePtr&) const = default;

private:
    static constexpr double NoLimit = std::numeric_limits<std::int32_t>::max();

    SmartPtr<CSimplePalette> table_;
    double intercept_ = 0;
    double slope_ = 1;
    double minimum_ = -NoLimit;
    double maximum_ = NoLimit;
};

}  // namespace halvane
