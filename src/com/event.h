#pragma once

#include <array>
#include <type_traits>
#include <vector>

#include "com/automation_type.h"
#include "com/dispatch_call.h"
#include "com/member.h"

namespace halvane {
namespace detail {

template <class T>
struct EventArgument {
    static constexpr TypeDescription description = AutomationType<T>::description;

    explicit EventArgument(const T& argument) : value(AutomationType<T>::To(argument)) {}
    Variant Pass() const { return value; }

    Variant value;
};

/// What the sinks leave in an argument passed by reference goes back to the caller's variable.
template <class T>
requires std::is_arithmetic_v<T>
struct EventArgument<T&> {
    static constexpr TypeDescription description{.type = VariantTypeOf<T>, .byReference = true};

    explicit EventArgument(T& argument) : variable(argument), value(argument) {}
    EventArgument(const EventArgument&) = delete;
    EventArgument& operator=(const EventArgument&) = delete;
    ~EventArgument() { variable = value.TryAs<T>().value_or(variable); }

    Variant Pass() {
        Variant reference;
        reference.vt = VT_BYREF | value.Type();
        reference.byref = &value.llVal;
        return reference;
    }

    T& variable;
    Variant value;
};

}  // namespace detail

/// An event, declared once for both the type library and the code that fires it. A parameter that is a reference to a
/// number or a bool is passed by reference:
///
///     const Event<long, bool&> Ripened{1, "Ripened", {"Count", "isPicked"}, "Some apples are ripe"};
template <class... Parameters>
class Event : public EventDescription {
public:
    Event(DISPID eventId, const char* eventName, const std::array<const char*, sizeof...(Parameters)>& names,
          const char* eventHelp)
        : EventDescription{eventId, eventName, ParameterNames(names.begin(), names.end()), eventHelp, types} {}

    /// Calls each sink in turn. One that fails doesn't keep the event from the others.
    void Fire(const std::vector<CInterfacePtr<IDispatch>>& sinks, Parameters... arguments) const {
        [&](detail::EventArgument<Parameters>&&... held) {
            const std::array<Variant, sizeof...(Parameters)> values{held.Pass()...};
            for (const CInterfacePtr<IDispatch>& sink : sinks) {
                TryInvoke(*sink, id, DISPATCH_METHOD, values);
            }
        }(detail::EventArgument<Parameters>(arguments)...);
    }

private:
    static constexpr std::array<TypeDescription, sizeof...(Parameters)> types{
        detail::EventArgument<Parameters>::description...};
};

}  // namespace halvane
