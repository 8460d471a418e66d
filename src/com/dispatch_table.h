#pragma once

#include <array>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/arguments.h"
#include "com/dispatch_object.h"
#include "com/member.h"

// The rows of a dispatch table. A row gives a member's id, name, parameter names and help; the types come from the C++
// function (see automation_type.h):
//
//     Get<&Basket::Count>(1, "Count", "The number of apples"),
//     Get<&Basket::Item>(2, "Item", {"Index"}, "One apple").Default("_Item"),
//     Property<&Basket::Label, &Basket::SetLabel>(3, "Label", "What the basket says"),
//     Field<&Basket::colour_, &Basket::Redraw>(4, "Colour", "Redraw is called when it has changed"),
//     Method<&Basket::Add>(5, "Add", {"Apple", "Position"}, "Adds an apple"),
//
// A function is a member function, a free function that takes the object first, or a free function that has no use for
// the object.

namespace halvane {
namespace detail {

template <class T>
using AutomationTypeOf = AutomationType<std::remove_cvref_t<T>>;

/// `Self` is void for a function that doesn't take the object.
template <class Self, class Result, class... Parameters>
struct Binding {
    static constexpr std::array<TypeDescription, sizeof...(Parameters)> parameters{
        AutomationTypeOf<Parameters>::description...};

    template <auto Function>
    static constexpr Accessor Bind() {
        return {&Call<Function>, parameters, AutomationTypeOf<Result>::description};
    }

    template <auto Function>
    static Variant Call(DispatchObject& object, const Arguments& arguments) {
        if constexpr (std::is_void_v<Result>) {
            Apply<Function>(object, arguments, std::index_sequence_for<Parameters...>{});
            return {};
        } else {
            return AutomationTypeOf<Result>::To(
                Apply<Function>(object, arguments, std::index_sequence_for<Parameters...>{}));
        }
    }

    template <auto Function, std::size_t... Positions>
    static Result Apply([[maybe_unused]] DispatchObject& object, [[maybe_unused]] const Arguments& arguments,
                        std::index_sequence<Positions...> /*positions*/) {
        // Braces convert from left to right, so the first bad argument is the one reported.
        [[maybe_unused]] std::tuple<decltype(arguments.Get<std::remove_cvref_t<Parameters>>(0))...> values{
            arguments.Get<std::remove_cvref_t<Parameters>>(Positions)...};
        if constexpr (std::is_void_v<Self>) {
            return Function(std::get<Positions>(std::move(values))...);
        } else {
            return std::invoke(Function, static_cast<Self&>(object), std::get<Positions>(std::move(values))...);
        }
    }
};

template <class Result, class Self, class... Parameters>
Binding<Self, Result, Parameters...> BindingOf(Result (Self::*)(Parameters...));
template <class Result, class Self, class... Parameters>
Binding<Self, Result, Parameters...> BindingOf(Result (Self::*)(Parameters...) const);
template <class Result, std::derived_from<DispatchObject> Self, class... Parameters>
Binding<Self, Result, Parameters...> BindingOf(Result (*)(Self&, Parameters...));
template <class Result, class... Parameters>
Binding<void, Result, Parameters...> BindingOf(Result (*)(Parameters...));

template <auto Function>
constexpr Accessor Bind() {
    return decltype(BindingOf(Function))::template Bind<Function>();
}

template <auto Pointer, auto OnChanged>
struct FieldAccess;

template <class Self, class T, T Self::*Pointer, auto OnChanged>
struct FieldAccess<Pointer, OnChanged> {
    static T Read(Self& object) { return object.*Pointer; }

    static void Write(Self& object, const T& value) {
        if constexpr (std::equality_comparable<T>) {
            if (object.*Pointer == value) {
                return;
            }
        }
        object.*Pointer = value;
        if constexpr (!std::is_null_pointer_v<decltype(OnChanged)>) {
            std::invoke(OnChanged, object);
        }
    }
};

}  // namespace detail

template <auto Function>
Member Method(DISPID id, const char* name, std::initializer_list<const char*> parameters, const char* help) {
    return {id, name, parameters, help, true, detail::Bind<Function>()};
}

template <auto Function>
Member Method(DISPID id, const char* name, const char* help) {
    return Method<Function>(id, name, {}, help);
}

/// A read-only property.
template <auto Getter>
Member Get(DISPID id, const char* name, std::initializer_list<const char*> parameters, const char* help) {
    return {id, name, parameters, help, false, detail::Bind<Getter>()};
}

template <auto Getter>
Member Get(DISPID id, const char* name, const char* help) {
    return Get<Getter>(id, name, {}, help);
}

/// The setter takes the getter's parameters and then the new value; it serves both Let and Set.
template <auto Getter, auto Setter>
Member Property(DISPID id, const char* name, std::initializer_list<const char*> parameters, const char* help) {
    return {id, name, parameters, help, false, detail::Bind<Getter>(), detail::Bind<Setter>()};
}

template <auto Getter, auto Setter>
Member Property(DISPID id, const char* name, const char* help) {
    return Property<Getter, Setter>(id, name, {}, help);
}

/// A property that is a data member. `OnChanged` is called with the object after a different value has been stored.
template <auto Pointer, auto OnChanged = nullptr>
Member Field(DISPID id, const char* name, const char* help) {
    using Access = detail::FieldAccess<Pointer, OnChanged>;
    return Property<&Access::Read, &Access::Write>(id, name, help);
}

inline Member AddressProperty() {
    return Get<&DispatchObject::Address>(DispatchObject::AddressId, "_Address", "").Hidden();
}

}  // namespace halvane
