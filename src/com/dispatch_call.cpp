#include "com/dispatch_call.h"

#include <vector>

#include "com/dispatch_exception.h"

namespace halvane {
namespace {

HRESULT Call(IDispatch& object, DISPID id, WORD flags, std::span<const Variant> arguments, Variant& result,
             EXCEPINFO& exception) {
    std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
    DISPID newValue = DISPID_PROPERTYPUT;
    const bool isAssignment = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS call{.rgvarg = lastFirst.data(),
                    .rgdispidNamedArgs = isAssignment ? &newValue : nullptr,
                    .cArgs = static_cast<UINT>(lastFirst.size()),
                    .cNamedArgs = isAssignment ? 1U : 0U};
    UINT badArgument = 0;
    return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &call, &result, &exception, &badArgument);
}

[[noreturn]] void Rethrow(EXCEPINFO& exception) {
    if (exception.pfnDeferredFillIn) {
        exception.pfnDeferredFillIn(&exception);
    }
    const std::string description = Narrow(ViewBstr(exception.bstrDescription));
    if (exception.wCode != 0) {
        throw DispatchException(exception.wCode, description, exception.dwHelpContext);
    }
    throw DispatchException(FAILED(exception.scode) ? exception.scode : E_FAIL, description);
}

}  // namespace

ExceptionInformation::~ExceptionInformation() {
    SysFreeString(bstrSource);
    SysFreeString(bstrDescription);
    SysFreeString(bstrHelpFile);
}

std::optional<Variant> TryInvoke(IDispatch& object, DISPID id, WORD flags, std::span<const Variant> arguments) {
    Variant result;
    ExceptionInformation exception;
    if (FAILED(Call(object, id, flags, arguments, result, exception))) {
        return std::nullopt;
    }
    return result;
}

Variant InvokeOrThrow(IDispatch& object, DISPID id, WORD flags, std::span<const Variant> arguments) {
    Variant result;
    ExceptionInformation exception;
    const HRESULT status = Call(object, id, flags, arguments, result, exception);
    if (status == DISP_E_EXCEPTION) {
        Rethrow(exception);
    }
    Check(status);
    return result;
}

}  // namespace halvane
