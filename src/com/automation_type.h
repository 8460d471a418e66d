#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/query_interface.h"
#include "platform/variant.h"

// How C++ types cross the automation boundary. A specialisation of AutomationType has
//   description   what the type library says,
//   From(value)   for an argument: something that converts to the type, or SystemError,
//   To(value)     for a result or an event's argument.

namespace halvane {

struct ClassDescription;

struct EnumDescription {
    struct Constant {
        template <class Enum>
        Constant(const char* constantName, Enum constant) : name(constantName), value(static_cast<long>(constant)) {}
        const char* name;
        long value;
    };

    const char* name;
    std::vector<Constant> constants;
};

struct TypeDescription {
    VARTYPE type = VT_VOID;
    bool byReference = false;
    bool optional = false;
    /// At most one of these names the type more closely. They are functions because classes refer to each other.
    const EnumDescription& (*enumeration)() = nullptr;
    const ClassDescription& (*objectClass)() = nullptr;
    /// A type of the standard OLE library, such as "OLE_COLOR".
    const char* standardType = nullptr;
};

template <class T>
struct AutomationType;

template <>
struct AutomationType<void> {
    static constexpr TypeDescription description{};
};

template <VariantScalar T>
struct AutomationType<T> {
    static constexpr TypeDescription description{.type = VariantTypeOf<T>};
    static T From(const Variant& value) { return value.As<T>(); }
    static Variant To(const T& value) { return value; }
};

/// A `const Variant&` argument is the host's own value with its references followed: copy it to keep it.
template <>
struct AutomationType<Variant> {
    static constexpr TypeDescription description{.type = VT_VARIANT};
    static const Variant& From(const Variant& value) { return value; }
    static Variant To(Variant value) { return value; }
};

/// An argument that the host may leave out. Automation declares these as VARIANT.
template <class T>
struct AutomationType<std::optional<T>> {
    static constexpr TypeDescription description{.type = VT_VARIANT, .optional = true};
    static std::optional<T> From(const Variant& value) {
        return value.IsMissing() ? std::nullopt : std::optional<T>(AutomationType<T>::From(value));
    }
};

/// An enumeration of the type library has a function `const EnumDescription& Describe(Enum)` beside it. Hosts can pass
/// any number, so its underlying type is `long`, or `short` for one that they know as 16 bits.
template <class Enum>
requires std::is_enum_v<Enum>
struct AutomationType<Enum> {
    using Number = std::underlying_type_t<Enum>;
    static const EnumDescription& Description() { return Describe(Enum{}); }

    static constexpr TypeDescription description{.type = VariantTypeOf<Number>, .enumeration = &Description};
    static Enum From(const Variant& value) { return static_cast<Enum>(value.As<Number>()); }
    static Variant To(Enum value) { return static_cast<Number>(value); }
};

/// Keeps an object argument alive for the length of a call, and hands it over as a pointer or a reference.
template <class T>
struct HeldObject {
    SmartPtr<T> object;

    operator T*() const { return object.Get(); }
    operator T&() const { return *object; }
};

template <class Interface>
concept ForeignInterface = std::same_as<Interface, IUnknown> || std::same_as<Interface, IDispatch>;

/// Any object. Nothing, Empty and Null arrive as a null pointer.
template <ForeignInterface Interface>
struct AutomationType<SmartPtr<Interface>> {
    static constexpr TypeDescription description{.type = std::same_as<Interface, IDispatch> ? VT_DISPATCH : VT_UNKNOWN};

    static SmartPtr<Interface> From(const Variant& value) {
        const bool isObject = value.Type() == VT_DISPATCH || value.Type() == VT_UNKNOWN;
        if (value.Type() == VT_DISPATCH || (isObject && std::same_as<Interface, IUnknown>)) {
            return static_cast<Interface*>(value.Object());
        }
        SmartPtr<Interface> object = Query<Interface>(value.Object());
        if (!object && (value.Object() || !(isObject || value.IsEmpty() || value.IsNull()))) {
            throw SystemError(DISP_E_TYPEMISMATCH);
        }
        return object;
    }

    static Variant To(SmartPtr<Interface> object) { return object; }
};

template <ForeignInterface Interface>
struct AutomationType<Interface*> : AutomationType<SmartPtr<Interface>> {
    static HeldObject<Interface> From(const Variant& value) {
        return {AutomationType<SmartPtr<Interface>>::From(value)};
    }
};

/// The standard OLE objects that results can be, by the names that the type library gives them.
template <class Interface>
constexpr const char* StandardObjectName = nullptr;
template <>
inline constexpr const char* StandardObjectName<IPictureDisp> = "Picture";
template <>
inline constexpr const char* StandardObjectName<IFontDisp> = "Font";

template <class Interface>
requires(StandardObjectName<Interface> != nullptr) struct AutomationType<SmartPtr<Interface>> {
    static constexpr TypeDescription description{.type = VT_DISPATCH, .standardType = StandardObjectName<Interface>};
    static Variant To(SmartPtr<Interface> object) { return object; }
};

}  // namespace halvane
