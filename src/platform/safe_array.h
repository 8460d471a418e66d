#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/variant.h"

namespace halvane {

struct ArrayBounds {
    long lower = 1;
    std::size_t count = 0;

    std::int64_t Upper() const { return lower + static_cast<std::int64_t>(count) - 1; }
};

/// A new array of zeros. In memory the first dimension varies fastest.
Variant MakeArray(VARTYPE elementType, std::span<const ArrayBounds> dimensions);

inline Variant MakeArray(VARTYPE elementType, std::initializer_list<ArrayBounds> dimensions) {
    return MakeArray(elementType, std::span(dimensions));
}

/// The contents of the array in a VARIANT, locked for as long as the view lives. An array that the host has declared
/// but not yet sized has no dimensions and no elements.
class SafeArray {
public:
    /// Throws SystemError unless the value is an array.
    explicit SafeArray(const Variant& value);
    ~SafeArray();
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;

    VARTYPE ElementType() const { return elementType_; }
    int Dimensions() const { return array_ ? array_->cDims : 0; }
    /// Dimensions count from 1; one that the array lacks is empty.
    ArrayBounds Bounds(int dimension = 1) const;
    /// The number of elements in all dimensions.
    std::size_t Count() const { return count_; }

    std::span<std::uint8_t> Bytes() const;

    /// `T` has to be the size of an element: Variant for VT_VARIANT, BSTR for VT_BSTR.
    template <class T>
    std::span<T> Elements() const {
        if (count_ != 0 && sizeof(T) != array_->cbElements) {
            throw SystemError(DISP_E_TYPEMISMATCH);
        }
        return {reinterpret_cast<T*>(Bytes().data()), count_};
    }

    /// The element at a position in memory order, whatever its type.
    BorrowedVariant At(std::size_t position) const;

private:
    SAFEARRAY* array_;
    VARTYPE elementType_;
    std::size_t count_ = 0;
};

/// A new one-dimensional array of numbers.
template <class T>
requires std::is_arithmetic_v<T> Variant MakeArray(std::span<const T> values, long lowerBound = 1) {
    Variant array = MakeArray(VariantTypeOf<T>, {{lowerBound, values.size()}});
    std::ranges::copy(values, SafeArray(array).Elements<T>().begin());
    return array;
}

}  // namespace halvane
