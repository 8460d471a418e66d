#include "support/fake_object.h"

#include <gtest/gtest.h>

namespace halvane::test {

const VARIANT& IncomingCall::Argument(std::size_t position) const {
    if (position >= Count()) {
        throw std::out_of_range("The call has no such argument");
    }
    return call_.rgvarg[Count() - 1 - position];
}

Value IncomingCall::operator[](std::size_t position) const {
    return *BorrowedVariant(Argument(position));
}

void IncomingCall::Set(std::size_t position, const Variant& value) const {
    const VARIANT& reference = Argument(position);
    if (!(reference.vt & VT_BYREF)) {
        throw std::logic_error("The argument was passed by value");
    }
    const VARTYPE type = reference.vt & ~VT_BYREF;
    if (type == VT_VARIANT) {
        static_cast<Variant&>(*reference.pvarVal) = value;
        return;
    }
    // After the exchange `converted` owns the old value.
    Variant converted;
    Check(value.ConvertTo(type, converted));
    auto* bytes = reinterpret_cast<BYTE*>(&converted.llVal);
    std::swap_ranges(bytes, bytes + VariantValueSize(type), reference.pbVal);
}

void FakeObject::On(DISPID id, Handler handler) {
    handlers_[id] = std::move(handler);
}

void FakeObject::On(std::string_view name, Handler handler) {
    constexpr DISPID FirstNamedId = 0x10000;
    On(ids_.emplace(ToUpper(name), FirstNamedId + ids_.size()).first->second, std::move(handler));
}

STDMETHODIMP FakeObject::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

STDMETHODIMP FakeObject::GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** information) {
    *information = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP FakeObject::GetIDsOfNames(REFIID /*reserved*/, LPOLESTR* names, UINT count, LCID /*locale*/, DISPID* ids) {
    std::fill_n(ids, count, DISPID_UNKNOWN);
    const auto found = ids_.find(ToUpper(Narrow(names[0])));
    if (found == ids_.end()) {
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = found->second;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP FakeObject::Invoke(DISPID id, REFIID /*reserved*/, LCID /*locale*/, WORD flags, DISPPARAMS* call,
                                VARIANT* result, EXCEPINFO* /*exception*/, UINT* /*badArgument*/) {
    const auto found = handlers_.find(id);
    if (found == handlers_.end()) {
        return DISP_E_MEMBERNOTFOUND;
    }
    IncomingCall incoming(flags, *call);
    try {
        found->second(incoming);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "The handler of member " << id << " threw: " << error.what();
        return E_UNEXPECTED;
    }
    if (result) {
        *result = incoming.result.Detach();
    }
    return incoming.status;
}

}  // namespace halvane::test
