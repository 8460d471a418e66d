#pragma once

#include <memory>

#include "com/automation_type.h"
#include "platform/thread_identity.h"
#include "platform/variant.h"

namespace halvane {

/// A value that the host has given the module to keep, such as a Tag or a certificate object. The objects in it may be
/// bound to the host's apartment, as a script's and VB's are: those may be called, copied and released only on the
/// thread that gave them. A HostValue itself may be copied and dropped on any thread, since copies share the one value
/// and touch none of its objects; when the last copy goes on another thread, the value is handed back to its own
/// thread, which releases it when it next handles its messages, or at the latest as its apartment ends. A value of the
/// multithreaded apartment is released in that apartment at once. Once the thread or its apartment has ended, the
/// objects are left unreleased.
class HostValue {
public:
    HostValue() = default;
    /// On the thread that the value's objects belong to. Raises Error::NotifyWindowCreation when the value holds
    /// objects and that thread cannot be given a window through which they would come back.
    explicit HostValue(Variant value, const ThreadCalls& calls = SystemThreadCalls());

    /// A copy of the value. On a thread other than the one that gave it, a value that holds objects reads as Empty.
    Variant Get() const;
    /// The object that the value is, for its own thread; null for a value that is no object, and on any other thread.
    IUnknown* Object() const;

private:
    class Held;
    class Home;

    std::shared_ptr<Held> held_;
};

/// A host's object of one interface, under the rules of HostValue.
template <class Interface>
class HostObject {
public:
    HostObject() = default;
    explicit HostObject(SmartPtr<Interface> object) : value_(Variant(std::move(object))) {}

    /// Null on any other thread than the one that gave it.
    SmartPtr<Interface> Get() const { return static_cast<Interface*>(value_.Object()); }

private:
    HostValue value_;
};

template <>
struct AutomationType<HostValue> {
    static constexpr TypeDescription description{.type = VT_VARIANT};
    static HostValue From(const Variant& value) { return HostValue(value); }
    static Variant To(const HostValue& value) { return value.Get(); }
};

template <ForeignInterface Interface>
struct AutomationType<HostObject<Interface>> {
    using Plain = AutomationType<SmartPtr<Interface>>;
    static constexpr TypeDescription description = Plain::description;
    static HostObject<Interface> From(const Variant& value) { return HostObject<Interface>(Plain::From(value)); }
    static Variant To(const HostObject<Interface>& object) { return Plain::To(object.Get()); }
};

}  // namespace halvane
