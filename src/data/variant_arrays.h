#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/error.h"
#include "platform/safe_array.h"

// The values that hosts pass, singly or as arrays. One that cannot be converted raises Error::InvalidVariant.

namespace halvane {

/// A number gets a decimal point whatever the user's locale.
std::wstring VariantToWideText(const Variant& value);
/// The same through HostTextToValue, in the code page.
std::string VariantToText(const Variant& value);

template <VariantScalar Number>
Number VariantToNumber(const Variant& value) {
    const std::optional<Number> number = value.TryAs<Number>();
    if (!number) {
        ThrowDicomError(Error::InvalidVariant);
    }
    return *number;
}

/// The positions from `first` (counted from 0) to the end of one dimension of an array.
struct ArrayExtent {
    std::size_t first = 0;
    std::size_t count = 0;

    std::size_t End() const { return first + count; }
};

/// The elements with an index of 1 or more. Basic's `Dim a(3)` also makes an element 0, which is not part of the value.
ArrayExtent OneBasedExtent(const SafeArray& array, int dimension = 1);

/// Of a list of strings or variants, those that are not empty, trimmed. Raises Error::StringOrVariantArrayRequired.
std::vector<std::wstring> ArrayWideStrings(const SafeArray& array, ArrayExtent extent);
/// The same in the code page.
std::vector<std::string> ArrayStrings(const SafeArray& array, ArrayExtent extent);

/// The strings of a whole array, or a single value's trimmed text, even if that is empty.
std::vector<std::string> VariantToStringArray(const Variant& value);

struct IntegerList {
    std::vector<long> values;
    /// They are one row of a two-dimensional array, and not all that the value holds.
    bool isRow = false;
};

/// A number, a list of numbers or, unless `row` is 0, the elements of a table whose first index is `row`.
IntegerList VariantToIntArray(const Variant& value, long row = 0);

/// A typed array as an array of variants, which is all that scripts can read; any other value as it is. `squeeze`
/// leaves out the dimensions that have one element, and gives the element itself when none remains.
Variant VariantArrayToVariants(Variant value, bool squeeze);

}  // namespace halvane
