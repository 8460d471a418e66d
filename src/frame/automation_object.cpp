#include "frame/automation_object.h"

#include "com/dispatch_call.h"

namespace halvane {

CDispPtr<DispatchObject> FindNativeObject(IUnknown* object) {
    const CInterfacePtr<IDispatch> dispatch = Query<IDispatch>(object);
    if (!dispatch) {
        return nullptr;
    }
    const std::optional<Variant> address = TryInvoke(*dispatch, DispatchObject::AddressId, DISPATCH_PROPERTYGET);
    if (!address || address->Type() != VT_I4) {
        return nullptr;
    }
    return DispatchObject::FromAddress(address->As<long>());
}

}  // namespace halvane
