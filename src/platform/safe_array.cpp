#include "platform/safe_array.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace halvane {
namespace {

/// The system works out an array's size in 32 bits, on either word size.
void CheckSize(std::uint64_t elementSize, std::span<const ArrayBounds> dimensions) {
    constexpr std::uint64_t Limit = std::numeric_limits<std::int32_t>::max();
    std::uint64_t size = elementSize;
    for (const ArrayBounds& bounds : dimensions) {
        if (bounds.count > Limit) {
            throw std::bad_alloc();
        }
        size *= bounds.count;  // both are within 31 bits
        if (size > Limit) {
            throw std::bad_alloc();
        }
    }
}

}  // namespace

Variant MakeArray(VARTYPE elementType, std::span<const ArrayBounds> dimensions) {
    CheckSize(VariantValueSize(elementType), dimensions);
    std::vector<SAFEARRAYBOUND> bounds;
    for (const ArrayBounds& dimension : dimensions) {
        bounds.push_back({.cElements = static_cast<ULONG>(dimension.count), .lLbound = dimension.lower});
    }
    Variant array;
    array.parray = SafeArrayCreate(elementType, bounds.size(), bounds.data());
    if (!array.parray) {
        throw std::bad_alloc();
    }
    array.vt = VT_ARRAY | elementType;
    return array;
}

SafeArray::SafeArray(const Variant& value) : array_(value.parray), elementType_(value.Type() & VT_TYPEMASK) {
    if (value.Type() != (VT_ARRAY | elementType_)) {
        throw SystemError(DISP_E_TYPEMISMATCH);
    }
    if (!array_) {
        return;
    }
    if (array_->cbElements != VariantValueSize(elementType_)) {
        throw SystemError(DISP_E_TYPEMISMATCH);
    }
    Check(SafeArrayLock(array_));
    count_ = array_->pvData && Dimensions() > 0 ? 1 : 0;
    for (int dimension = 1; dimension <= Dimensions(); ++dimension) {
        count_ *= Bounds(dimension).count;
    }
}

SafeArray::~SafeArray() {
    if (array_) {
        SafeArrayUnlock(array_);
    }
}

ArrayBounds SafeArray::Bounds(int dimension) const {
    if (dimension < 1 || dimension > Dimensions() || !array_->pvData) {
        return {};
    }
    const SAFEARRAYBOUND* lastFirst = array_->rgsabound;
    const SAFEARRAYBOUND& bounds = lastFirst[Dimensions() - dimension];
    return {bounds.lLbound, bounds.cElements};
}

std::span<std::uint8_t> SafeArray::Bytes() const {
    if (count_ == 0) {
        return {};
    }
    return {static_cast<std::uint8_t*>(array_->pvData), count_ * array_->cbElements};
}

BorrowedVariant SafeArray::At(std::size_t position) const {
    if (position >= count_) {
        throw SystemError(DISP_E_BADINDEX);
    }
    VARIANT reference{};
    reference.vt = VT_BYREF | elementType_;
    reference.byref = &Bytes()[position * array_->cbElements];
    return BorrowedVariant(reference);
}

}  // namespace halvane
