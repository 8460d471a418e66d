#pragma once

// Late binding for the examples, in the manner of a scripting language:
//
//     const Value global = Create(L"HalvaneVesk.DicomGlobal");
//     Print(L"Version " + global.Get(L"Version").Text());

#include <windows.h>

#include <ole2.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace automation {

/// A call that failed. `code` is Halvane's error code (1000 and up), or else an HRESULT.
struct Error {
    long code;
    std::wstring description;
};

inline void Check(HRESULT result, const std::wstring& action) {
    if (FAILED(result)) {
        throw Error{result, action + L" failed"};
    }
}

/// Copies and frees a string that COM has handed over.
inline std::wstring Take(BSTR text) {
    std::wstring copy(text ? text : L"", SysStringLen(text));
    SysFreeString(text);
    return copy;
}

/// Any automation value. When it is an object, its members are called by name.
class Value {
public:
    Value() = default;
    Value(int number) : Value(static_cast<long>(number)) {}
    Value(long number) { Become(VT_I4).lVal = number; }
    Value(double number) { Become(VT_R8).dblVal = number; }
    Value(bool flag) { Become(VT_BOOL).boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE; }
    Value(const wchar_t* text) { Become(VT_BSTR).bstrVal = SysAllocString(text); }
    Value(const std::wstring& text) : Value(text.c_str()) {}
    /// Takes over the caller's reference.
    explicit Value(IDispatch* object) { Become(VT_DISPATCH).pdispVal = object; }

    explicit Value(const VARIANT& value) {
        Check(VariantCopyInd(&value_, const_cast<VARIANT*>(&value)), L"Copying a value");
    }
    Value(const Value& other) : Value(other.value_) {}
    Value(Value&& other) noexcept : value_(std::exchange(other.value_, VARIANT{})) {}
    Value& operator=(Value other) {
        std::swap(value_, other.value_);
        return *this;
    }
    ~Value() { VariantClear(&value_); }

    template <class... Arguments>
    Value Get(const wchar_t* property, const Arguments&... arguments) const {
        return Invoke(property, DISPATCH_PROPERTYGET, {Value(arguments)...});
    }

    /// The new value is the last argument.
    template <class... Arguments>
    void Put(const wchar_t* property, const Arguments&... arguments) const {
        Invoke(property, DISPATCH_PROPERTYPUT, {Value(arguments)...});
    }

    template <class... Arguments>
    Value Call(const wchar_t* method, const Arguments&... arguments) const {
        return Invoke(method, DISPATCH_METHOD, {Value(arguments)...});
    }

    /// Null unless the value is an object.
    IDispatch* Object() const { return value_.vt == VT_DISPATCH ? value_.pdispVal : nullptr; }
    long Number() const { return As(VT_I4).value_.lVal; }
    std::wstring Text() const {
        Value text = As(VT_BSTR);
        return Take(std::exchange(text.value_.bstrVal, nullptr));
    }

private:
    VARIANT& Become(VARTYPE type) {
        value_.vt = type;
        return value_;
    }

    Value As(VARTYPE type) const {
        Value converted = *this;
        Check(VariantChangeType(&converted.value_, &converted.value_, 0, type), L"Converting a value");
        return converted;
    }

    Value Invoke(std::wstring member, WORD kind, const std::vector<Value>& arguments) const {
        IDispatch* object = Object();
        wchar_t* name = member.data();
        DISPID id = DISPID_UNKNOWN;
        Check(object ? object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) : E_POINTER,
              L"Looking up " + member);

        // IDispatch takes the last argument first, and a property's new value as a named one.
        std::vector<VARIANT> lastFirst;
        for (const Value& argument : arguments) {
            lastFirst.insert(lastFirst.begin(), argument.value_);
        }
        DISPID newValue = DISPID_PROPERTYPUT;
        DISPPARAMS call{lastFirst.data(), &newValue, static_cast<UINT>(lastFirst.size()), kind == DISPATCH_PROPERTYPUT};

        Value result;
        EXCEPINFO error{};
        const HRESULT outcome =
            object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &call, &result.value_, &error, nullptr);
        if (outcome == DISP_E_EXCEPTION) {
            SysFreeString(error.bstrSource);
            SysFreeString(error.bstrHelpFile);
            throw Error{error.wCode ? error.wCode : error.scode, Take(error.bstrDescription)};
        }
        Check(outcome, L"Calling " + member);
        return result;
    }

    VARIANT value_{};
};

inline Value Create(const std::wstring& progId) {
    CLSID classId;
    Check(CLSIDFromProgID(progId.c_str(), &classId), L"Finding " + progId + L" in the registry");
    IDispatch* object = nullptr;
    Check(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)), L"Creating " + progId);
    return Value(object);
}

/// One line: as it is to a console, in UTF-8 to a file or pipe.
inline void Print(std::wstring line) {
    line += L'\n';
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (!WriteConsoleW(output, line.data(), line.size(), &written, nullptr)) {
        std::string bytes(line.size() * 3, '\0');
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, line.data(), line.size(), bytes.data(), bytes.size(), nullptr, nullptr);
        WriteFile(output, bytes.data(), size, &written, nullptr);
    }
}

/// Runs an example in a COM apartment and reports an error that it doesn't handle. The result is the exit status.
template <class Example>
int Run(Example example) {
    int status = EXIT_SUCCESS;
    OleInitialize(nullptr);
    try {
        example();
    } catch (const Error& error) {
        wchar_t code[16];
        std::swprintf(code, std::size(code), error.code < 0 ? L"0x%08lX" : L"%ld", error.code);
        Print(L"Error " + std::wstring(code) + L": " + error.description);
        status = EXIT_FAILURE;
    }
    OleUninitialize();
    return status;
}

}  // namespace automation
