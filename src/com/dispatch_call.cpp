#include "com/dispatch_call.h"

#include <vector>

namespace halvane {

ExceptionInformation::~ExceptionInformation() {
    SysFreeString(bstrSource);
    SysFreeString(bstrDescription);
    SysFreeString(bstrHelpFile);
}

std::optional<Variant> TryInvoke(IDispatch& object, DISPID id, WORD flags, std::span<const Variant> arguments) {
    std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
    DISPID newValue = DISPID_PROPERTYPUT;
    const bool isAssignment = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS call{.rgvarg = lastFirst.data(),
                    .rgdispidNamedArgs = isAssignment ? &newValue : nullptr,
                    .cArgs = static_cast<UINT>(lastFirst.size()),
                    .cNamedArgs = isAssignment ? 1U : 0U};
    Variant result;
    ExceptionInformation exception;
    UINT badArgument = 0;
    if (FAILED(object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &call, &result, &exception, &badArgument))) {
        return std::nullopt;
    }
    return result;
}

}  // namespace halvane
