#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame/error_numbers.h"
#include "platform/safe_array.h"
#include "platform/variant.h"

// A late-binding host of the built module. The test program also links the module's code for tests that call it
// directly; the two copies share nothing, so a setting made in one is not seen by the other.

namespace halvane::test {

/// A call that failed. `code` is 0 unless the object raised an error of its own.
struct HostError : std::runtime_error {
    HostError(HRESULT callResult, const EXCEPINFO& information);

    HRESULT result;
    int code;
    DWORD helpContext;
    std::string description;
};

/// What a script's variable holds: any value and, when that is an object, the means to call it by name.
///
///     Value name = dataSet.Get("Attributes").Get("Item", 0x10, 0x10).Get("Value");
class Value : public Variant {
public:
    Value() = default;
    Value(Variant value) : Variant(std::move(value)) {}

    template <class... Arguments>
    Value Get(std::string_view property, const Arguments&... arguments) const {
        return Invoke(property, DISPATCH_PROPERTYGET, {Variant(arguments)...});
    }

    /// The new value is the last argument.
    template <class... Arguments>
    void Put(std::string_view property, const Arguments&... arguments) const {
        Invoke(property, DISPATCH_PROPERTYPUT, {Variant(arguments)...});
    }

    template <class... Arguments>
    Value Call(std::string_view method, const Arguments&... arguments) const {
        return Invoke(method, DISPATCH_METHOD, {Variant(arguments)...});
    }

    Value Invoke(std::string_view member, WORD flags, const std::vector<Variant>& arguments) const;

    /// For Each.
    std::vector<Value> Items() const;

    long Long() const { return As<long>(); }
    double Double() const { return As<double>(); }
    bool Bool() const { return As<bool>(); }
    std::string Text() const { return As<std::string>(); }
    std::wstring WideText() const { return As<std::wstring>(); }

    /// The elements of an array in memory order, each converted to `T`.
    template <class T>
    std::vector<T> Array() const {
        const SafeArray array(*this);
        std::vector<T> elements;
        for (std::size_t i = 0; i < array.Count(); ++i) {
            elements.push_back(array.At(i)->As<T>());
        }
        return elements;
    }

    /// The memory of an array.
    std::vector<std::uint8_t> Bytes() const;
};

/// The built module, loaded once and without the registry.
HMODULE BuiltModule();

/// A new object of the built module, made by its class factory: `Create("DicomGlobal")`.
Value Create(std::string_view className);

constexpr Error NoError{};

/// The numbered error that an action raises, through the built module or in code called directly.
Error ErrorOf(const std::function<void()>& action);

/// Overrides a setting in both copies of the module. Settings cannot be unset, so `afterwards` is its default.
class ScopedSetting {
public:
    ScopedSetting(std::string name, const Variant& value, Variant afterwards);
    ~ScopedSetting();
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    void Set(const Variant& value) const;

    std::string name_;
    Variant afterwards_;
};

/// Names a library of the build folder and its entries under a plug-in's key, such as "Decompress\\<syntax>" or
/// "FileExport\\BMP", while it lives.
class ScopedPlugin {
public:
    ScopedPlugin(const std::string& key, const wchar_t* library, const wchar_t* entry, const wchar_t* prepare = L"");

private:
    ScopedSetting library_;
    ScopedSetting entry_;
    ScopedSetting prepare_;
};

}  // namespace halvane::test

namespace halvane {
void PrintTo(Error error, std::ostream* stream);
}  // namespace halvane
