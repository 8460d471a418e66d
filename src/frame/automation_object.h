#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "com/dispatch_table.h"
#include "frame/error.h"

namespace halvane {

/// The base of every automation class but the two controls.
class AddressCmdTarget : public DispatchObject {
public:
    /// The class's name in the type library.
    std::string GetObjectTypeName() const { return Description().name; }
};

inline Member ObjectTypeProperty(DISPID id) {
    return Get<&AddressCmdTarget::GetObjectTypeName>(id, "ObjectType", "Describes the nature of an automation object");
}

/// The module's own object behind an interface that a host hands back, which may be a wrapper of the host's making.
/// Null for no object, a foreign one, or one whose `_Address` is not that of a live object.
CDispPtr<DispatchObject> FindNativeObject(IUnknown* object);

/// Null also for an object of another class.
template <std::derived_from<DispatchObject> T>
CDispPtr<T> TryObjectArgument(IUnknown* object) {
    return dynamic_cast<T*>(FindNativeObject(object).Get());
}

template <std::derived_from<DispatchObject> T>
CDispPtr<T> ObjectArgument(IUnknown* object, std::string_view expected = T::Class().name) {
    CDispPtr<T> native = TryObjectArgument<T>(object);
    if (!native) {
        ThrowDicomError(Error::InvalidObjectType, expected);
    }
    return native;
}

/// One of the module's objects as a result, or as an argument that may be Nothing.
template <std::derived_from<DispatchObject> T>
struct AutomationType<CDispPtr<T>> {
    static constexpr TypeDescription description{.type = VT_DISPATCH, .objectClass = &T::Class};

    static CDispPtr<T> From(const Variant& value) {
        const CInterfacePtr<IUnknown> object = AutomationType<CInterfacePtr<IUnknown>>::From(value);
        return object ? ObjectArgument<T>(object.Get()) : nullptr;
    }

    static Variant To(CDispPtr<T> object) { return object; }
};

/// A `T&` argument: anything but an object of that class raises Error::InvalidObjectType.
template <std::derived_from<DispatchObject> T>
struct AutomationType<T> {
    static constexpr TypeDescription description = AutomationType<CDispPtr<T>>::description;

    static HeldObject<T> From(const Variant& value) { return {ObjectArgument<T>(value.Object())}; }
};

}  // namespace halvane
