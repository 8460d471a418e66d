#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bstr.h"
#include "platform/smart_ptr.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/win32.h"

namespace halvane {

/// An automation date: days since 30 December 1899. `DATE` itself is only another name for double.
struct Date {
    DATE days = 0;
    bool operator==(const Date&) const = default;
};

/// The VARIANT type that holds a C++ type; VT_EMPTY when there is none.
template <class T>
inline constexpr VARTYPE VariantTypeOf = VT_EMPTY;
// clang-format off
template <> inline constexpr VARTYPE VariantTypeOf<bool> = VT_BOOL;
template <> inline constexpr VARTYPE VariantTypeOf<std::uint8_t> = VT_UI1;
template <> inline constexpr VARTYPE VariantTypeOf<short> = VT_I2;
template <> inline constexpr VARTYPE VariantTypeOf<int> = VT_I4;
template <> inline constexpr VARTYPE VariantTypeOf<long> = VT_I4;
template <> inline constexpr VARTYPE VariantTypeOf<std::int64_t> = VT_I8;
template <> inline constexpr VARTYPE VariantTypeOf<float> = VT_R4;
template <> inline constexpr VARTYPE VariantTypeOf<double> = VT_R8;
template <> inline constexpr VARTYPE VariantTypeOf<Date> = VT_DATE;
template <> inline constexpr VARTYPE VariantTypeOf<std::string> = VT_BSTR;
template <> inline constexpr VARTYPE VariantTypeOf<std::wstring> = VT_BSTR;
// clang-format on

template <class T>
concept VariantScalar = VariantTypeOf<T>
!= VT_EMPTY;

/// The bytes that a value of this type takes in an array or behind a reference; 0 for a type that has no fixed size.
std::size_t VariantValueSize(VARTYPE type);

/// An owning VARIANT with the same layout, so that an array of them can be handed to COM.
class Variant : public VARIANT {
public:
    Variant() : VARIANT{} {}
    Variant(std::wstring_view text);
    Variant(std::string_view text);
    Variant(const wchar_t* text) : Variant(std::wstring_view(text)) {}
    Variant(const char* text) : Variant(std::string_view(text)) {}

    template <VariantScalar T>
    Variant(const T& value) : Variant() {
        Store(value);
    }

    template <std::derived_from<IUnknown> T>
    Variant(SmartPtr<T> object) : Variant() {
        if constexpr (std::derived_from<T, IDispatch>) {
            vt = VT_DISPATCH;
            pdispVal = object.Detach();
        } else {
            vt = VT_UNKNOWN;
            punkVal = object.Detach();
        }
    }

    Variant(const Variant& other) : Variant(CopyOf(other)) {}
    Variant(Variant&& other) noexcept : VARIANT(other.Detach()) {}
    Variant& operator=(Variant other) noexcept;
    ~Variant() { VariantClear(this); }

    static Variant Null();
    /// What a host passes for an optional argument that it leaves out.
    static Variant Missing();
    static Variant CopyOf(const VARIANT& value);

    VARTYPE Type() const { return vt; }
    bool IsEmpty() const { return vt == VT_EMPTY; }
    bool IsNull() const { return vt == VT_NULL; }
    bool IsMissing() const { return vt == VT_ERROR && scode == DISP_E_PARAMNOTFOUND; }
    bool IsArray() const { return (vt & VT_ARRAY) != 0; }

    /// By automation's rules. An object gives its default property.
    HRESULT ConvertTo(VARTYPE type, Variant& result, LCID locale = LOCALE_USER_DEFAULT) const;

    /// Throws SystemError when the value cannot be converted.
    template <VariantScalar T>
    T As() const {
        Variant converted;
        Check(ConvertTo(VariantTypeOf<T>, converted));
        return converted.Stored<T>();
    }

    template <VariantScalar T>
    std::optional<T> TryAs() const {
        Variant converted;
        return SUCCEEDED(ConvertTo(VariantTypeOf<T>, converted)) ? std::optional(converted.Stored<T>()) : std::nullopt;
    }

    /// The object held; null for a value that is no object.
    IUnknown* Object() const { return vt == VT_DISPATCH || vt == VT_UNKNOWN ? punkVal : nullptr; }

    [[nodiscard]] VARIANT Detach() noexcept;

private:
    template <class T>
    void Store(const T& value) {
        if constexpr (VariantTypeOf<T> == VT_BSTR) {
            *this = Variant(std::basic_string_view(value.data(), value.size()));
        } else if constexpr (std::same_as<T, bool>) {
            boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            std::memcpy(&llVal, &value, sizeof value);
        }
        vt = VariantTypeOf<T>;
    }

    template <class T>
    T Stored() const {
        if constexpr (std::same_as<T, std::wstring>) {
            return std::wstring(ViewBstr(bstrVal));
        } else if constexpr (std::same_as<T, std::string>) {
            return Narrow(ViewBstr(bstrVal));
        } else if constexpr (std::same_as<T, bool>) {
            return boolVal != VARIANT_FALSE;
        } else if constexpr (std::same_as<T, Date>) {
            return Date{date};
        } else {
            T value;
            std::memcpy(&value, &llVal, sizeof value);
            return value;
        }
    }
};

/// Somebody else's VARIANT with its references followed. Nothing is copied, so an array of pixels costs nothing.
class BorrowedVariant {
public:
    /// Throws SystemError for a reference that leads nowhere.
    explicit BorrowedVariant(const VARIANT& source);
    BorrowedVariant(BorrowedVariant&&) noexcept = default;
    BorrowedVariant& operator=(BorrowedVariant&&) = delete;
    ~BorrowedVariant() { value_.vt = VT_EMPTY; }

    const Variant& operator*() const { return value_; }
    const Variant* operator->() const { return &value_; }

private:
    Variant value_;
};

}  // namespace halvane
