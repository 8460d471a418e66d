#include "platform/variant.h"

#include <utility>

namespace halvane {
namespace {

static_assert(sizeof(Variant) == sizeof(VARIANT));

VARIANT Dereference(VARIANT value) {
    constexpr int MaxReferences = 16;  // so that a ring of references ends
    for (int followed = 0; value.vt & VT_BYREF; ++followed) {
        const VARTYPE type = value.vt & ~VT_BYREF;
        if (!value.byref || VariantValueSize(type) == 0 || followed == MaxReferences) {
            throw SystemError(DISP_E_BADVARTYPE);
        }
        VARIANT target{};
        if (type == VT_VARIANT) {
            target = *value.pvarVal;
        } else if (type == VT_DECIMAL) {
            target.decVal = *value.pdecVal;
            target.vt = type;
        } else {
            std::memcpy(&target.llVal, value.byref, VariantValueSize(type));
            target.vt = type;
        }
        value = target;
    }
    return value;
}

/// The first value that is no object in a chain of default properties. The system's conversions follow such a chain
/// without limit, and a collection is its own default property.
std::optional<Variant> DefaultValueOf(Variant value, LCID locale) {
    constexpr int MaxObjects = 16;
    for (int followed = 0; value.Type() == VT_DISPATCH; ++followed) {
        DISPPARAMS noArguments{};
        Variant next;
        if (!value.pdispVal || followed == MaxObjects ||
            FAILED(value.pdispVal->Invoke(DISPID_VALUE, IID_NULL, locale, DISPATCH_PROPERTYGET, &noArguments, &next,
                                          nullptr, nullptr))) {
            return std::nullopt;
        }
        value = std::move(next);
    }
    return value;
}

}  // namespace

std::size_t VariantValueSize(VARTYPE type) {
    switch (type & VT_ARRAY ? VARTYPE{VT_ARRAY} : type) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_UNKNOWN:
        case VT_ARRAY:
            return sizeof(void*);
        case VT_DECIMAL:
            return sizeof(DECIMAL);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

Variant::Variant(std::wstring_view text) : Variant() {
    bstrVal = Bstr(text).Detach();
    vt = VT_BSTR;
}

Variant::Variant(std::string_view text) : Variant(std::wstring_view(Widen(text))) {}

Variant& Variant::operator=(Variant other) noexcept {
    std::swap<VARIANT>(*this, other);
    return *this;
}

Variant Variant::Null() {
    Variant value;
    value.vt = VT_NULL;
    return value;
}

Variant Variant::Missing() {
    Variant value;
    value.vt = VT_ERROR;
    value.scode = DISP_E_PARAMNOTFOUND;
    return value;
}

Variant Variant::CopyOf(const VARIANT& value) {
    Variant copy;
    Check(VariantCopy(&copy, const_cast<VARIANT*>(&value)));
    return copy;
}

HRESULT Variant::ConvertTo(VARTYPE type, Variant& result, LCID locale) const {
    if (vt == VT_DISPATCH && type != VT_DISPATCH && type != VT_UNKNOWN) {
        const std::optional<Variant> value = DefaultValueOf(*this, locale);
        return value ? value->ConvertTo(type, result, locale) : DISP_E_TYPEMISMATCH;
    }
    return VariantChangeTypeEx(&result, const_cast<Variant*>(this), locale, 0, type);
}

VARIANT Variant::Detach() noexcept {
    return std::exchange<VARIANT>(*this, VARIANT{});
}

BorrowedVariant::BorrowedVariant(const VARIANT& source) {
    static_cast<VARIANT&>(value_) = Dereference(source);
}

}  // namespace halvane
