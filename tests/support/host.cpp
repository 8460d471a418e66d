#include "support/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "com/dispatch_call.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "module/class_table.h"
#include "platform/query_interface.h"
#include "support/folders.h"

namespace halvane::test {
namespace {

Value InvokeId(IDispatch& object, DISPID id, WORD flags, const std::vector<Variant>& arguments) {
    std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
    DISPID newValue = DISPID_PROPERTYPUT;
    const UINT named = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF) ? 1 : 0;
    DISPPARAMS call{lastFirst.data(), &newValue, static_cast<UINT>(lastFirst.size()), named};
    Value value;
    ExceptionInformation exception;
    const HRESULT result = object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &call, &value, &exception, nullptr);
    if (FAILED(result)) {
        throw HostError(result, exception);
    }
    return value;
}

IDispatch& DispatchOf(const Variant& value) {
    if (value.Type() != VT_DISPATCH || !value.pdispVal) {
        throw std::logic_error("The value is not an object");
    }
    return *value.pdispVal;
}

}  // namespace

HostError::HostError(HRESULT callResult, const EXCEPINFO& information)
    : std::runtime_error(
          Format("%08X, code %i: %s", callResult, information.wCode, ViewBstr(information.bstrDescription))),
      result(information.scode ? information.scode : callResult),
      code(information.wCode),
      helpContext(information.dwHelpContext),
      description(Narrow(ViewBstr(information.bstrDescription))) {}

Value Value::Invoke(std::string_view member, WORD flags, const std::vector<Variant>& arguments) const {
    std::wstring name = Widen(member);
    wchar_t* names = name.data();
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(DispatchOf(*this).GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id))) {
        throw std::logic_error(Format("The object has no member %s", member));
    }
    return InvokeId(DispatchOf(*this), id, flags, arguments);
}

std::vector<Value> Value::Items() const {
    const auto enumerator =
        Query<IEnumVARIANT>(InvokeId(DispatchOf(*this), DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}).Object());
    std::vector<Value> items;
    for (Value item; enumerator->Next(1, &item, nullptr) == S_OK;) {
        items.push_back(std::exchange(item, {}));
    }
    return items;
}

std::vector<std::uint8_t> Value::Bytes() const {
    const SafeArray array(*this);
    return {array.Bytes().begin(), array.Bytes().end()};
}

HMODULE BuiltModule() {
    static const HMODULE module = LoadLibraryW((BuildFolder() / "Halvane.ocx").make_preferred().c_str());
    if (!module) {
        ThrowLastError();
    }
    return module;
}

Value Create(std::string_view className) {
    const auto entry = std::ranges::find(ClassTable(), className, [](auto& row) { return row.describe().name; });
    if (entry == ClassTable().end()) {
        throw std::logic_error(Format("There is no class %s", className));
    }
    const auto getClassObject = reinterpret_cast<decltype(&DllGetClassObject)>(
        reinterpret_cast<void*>(GetProcAddress(BuiltModule(), "DllGetClassObject")));
    CInterfacePtr<IClassFactory> factory;
    Check(getClassObject(entry->describe().ClassId(), IID_IClassFactory, reinterpret_cast<void**>(factory.Receive())));
    CInterfacePtr<IDispatch> object;
    Check(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.Receive())));
    return Variant(object);
}

Error ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DCM_Exception& error) {
        return error.Number();
    } catch (const HostError& error) {
        if (error.code == 0) {
            throw;
        }
        return static_cast<Error>(error.code - FirstErrorCode);
    }
    return NoError;
}

ScopedSetting::ScopedSetting(std::string name, const Variant& value, Variant afterwards)
    : name_(std::move(name)), afterwards_(std::move(afterwards)) {
    Set(value);
}

ScopedPlugin::ScopedPlugin(const std::string& key, const wchar_t* library, const wchar_t* entry, const wchar_t* prepare)
    : library_(key + "\\DllName", (BuildFolder() / library).wstring(), L""),
      entry_(key + "\\Entry", entry, L""),
      prepare_(key + "\\Prepare", prepare, L"") {}

ScopedSetting::~ScopedSetting() {
    try {
        Set(afterwards_);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "The setting " << name_ << " was not restored: " << error.what();
    }
}

void ScopedSetting::Set(const Variant& value) const {
    const bool isText = value.Type() == VT_BSTR;
    Create("DicomGlobal").Put(isText ? "RegString" : "RegWord", name_, value);
    if (isText) {
        OverrideRegString(name_, value.As<std::wstring>());
    } else {
        OverrideRegWord(name_, value.As<long>());
    }
}

}  // namespace halvane::test

void halvane::PrintTo(Error error, std::ostream* stream) {
    *stream << "error " << static_cast<int>(error);
}
