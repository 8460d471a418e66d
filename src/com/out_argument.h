#pragma once

#include <type_traits>

#include "com/automation_type.h"

namespace halvane {

/// A parameter through which a member hands a number back. Compiled hosts pass a variable of that very type by
/// reference, and scripts a variant. A host that passes a plain value gets nothing back.
template <class T>
requires std::is_arithmetic_v<T> &&(!std::same_as<T, bool>)class Out {
public:
    /// Throws SystemError for a variable of another type. The references are known to lead somewhere.
    explicit Out(const VARIANT& argument) {
        const VARIANT* place = &argument;
        while (place->vt == (VT_BYREF | VT_VARIANT)) {
            place = variant_ = place->pvarVal;
        }
        if (place->vt == (VT_BYREF | VariantTypeOf<T>)) {
            number_ = static_cast<T*>(place->byref);
        } else if (place->vt & VT_BYREF) {
            throw SystemError(DISP_E_TYPEMISMATCH);
        }
    }

    void Set(T value) const {
        if (number_) {
            *number_ = value;
        } else if (variant_) {
            Check(VariantClear(variant_));
            *variant_ = Variant(value).Detach();
        }
    }

private:
    T* number_ = nullptr;
    VARIANT* variant_ = nullptr;
};

template <class T>
struct AutomationType<Out<T>> {
    static constexpr TypeDescription description{.type = VariantTypeOf<T>, .byReference = true};
    static Out<T> From(const VARIANT& argument) { return Out<T>(argument); }
};

}  // namespace halvane
