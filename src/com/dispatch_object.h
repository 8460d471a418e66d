#pragma once

#include <cstdint>

#include "com/com_object.h"

namespace halvane {

struct ClassDescription;

/// IDispatch from a class's description. A class of the type library also has `static const ClassDescription& Class()`,
/// which its `Description` returns.
class DispatchObject : public ComObject<IDispatch> {
public:
    static constexpr DISPID AddressId = 999;

    virtual const ClassDescription& Description() const = 0;

    /// The `_Address` property: the object's address where that fits in 32 bits, otherwise a token. Either way it is
    /// only ever looked up, never followed.
    long Address();
    /// Null unless a live object has given out this address.
    static CDispPtr<DispatchObject> FromAddress(long address);
    /// From now on `_Address` gives out tokens only.
    static void HideAddresses();

    STDMETHODIMP GetTypeInfoCount(UINT* count) final;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** information) final;
    STDMETHODIMP GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) final;
    STDMETHODIMP Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* call, VARIANT* result,
                        EXCEPINFO* exception, UINT* badArgument) final;

protected:
    DispatchObject() = default;
    ~DispatchObject() override;

    IUnknown* FindInterface(REFIID id) override;

private:
    long address_ = 0;
};

/// A class or interface of the type library in the module's resources.
CInterfacePtr<ITypeInfo> LoadTypeInfo(REFGUID id);

}  // namespace halvane
