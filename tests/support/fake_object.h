#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "com/com_object.h"
#include "support/host.h"

namespace halvane::test {

/// A call as the object that is called sees it.
class IncomingCall {
public:
    IncomingCall(WORD callFlags, const DISPPARAMS& call) : flags(callFlags), call_(call) {}

    std::size_t Count() const { return call_.cArgs; }
    /// The arguments count from 0 in the order of the parameters, with references followed.
    Value operator[](std::size_t position) const;
    /// Changes an argument that was passed by reference.
    void Set(std::size_t position, const Variant& value) const;

    const WORD flags;
    Variant result;
    /// What Invoke returns.
    HRESULT status = S_OK;

private:
    const VARIANT& Argument(std::size_t position) const;

    const DISPPARAMS& call_;
};

/// An automation object of somebody else's making, whose members are functions. One that throws fails the test.
class FakeObject final : public ComObject<IDispatch> {
public:
    using Handler = std::function<void(IncomingCall&)>;

    /// `dispatchInterface` is a further name for its IDispatch.
    explicit FakeObject(REFIID dispatchInterface = IID_IDispatch) : interface_(dispatchInterface) {}

    void On(DISPID id, Handler handler);
    /// A member that callers find by its name.
    void On(std::string_view name, Handler handler);

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** information) override;
    STDMETHODIMP GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* call, VARIANT* result,
                        EXCEPINFO* exception, UINT* badArgument) override;

private:
    IUnknown* FindInterface(REFIID id) override { return id == interface_ ? this : nullptr; }

    IID interface_;
    std::map<DISPID, Handler> handlers_;
    std::map<std::string, DISPID> ids_;
};

}  // namespace halvane::test
