#pragma once

#include "com/property_exchange.h"

// The places where a container keeps a control's properties. A stream has the values in the order of the exchange and
// without their names: a number as its bytes, a text as a 32-bit count and that many UTF-16 units.

namespace halvane {

/// Has nothing, so every property gets its default.
class DefaultProperties final : public PropertyExchange {
public:
    bool IsLoading() const override { return true; }
};

class PropertyStreamReader final : public PropertyExchange {
public:
    explicit PropertyStreamReader(IStream& stream) : stream_(stream) {}
    bool IsLoading() const override { return true; }

private:
    std::optional<Variant> Load(const char* name, VARTYPE type) override;
    std::optional<Variant> ReadText();
    bool Read(void* bytes, ULONG size);

    IStream& stream_;
    /// Once a read has failed, nothing says where the next value begins.
    bool failed_ = false;
};

class PropertyStreamWriter final : public PropertyExchange {
public:
    explicit PropertyStreamWriter(IStream& stream) : stream_(stream) {}
    bool IsLoading() const override { return false; }

private:
    void Save(const char* name, const Variant& value, bool isDefault) override;
    void Write(const void* bytes, ULONG size);

    IStream& stream_;
};

class PropertyBagReader final : public PropertyExchange {
public:
    PropertyBagReader(IPropertyBag& bag, IErrorLog* errors) : bag_(bag), errors_(errors) {}
    bool IsLoading() const override { return true; }

private:
    std::optional<Variant> Load(const char* name, VARTYPE type) override;

    IPropertyBag& bag_;
    IErrorLog* errors_;
};

class PropertyBagWriter final : public PropertyExchange {
public:
    PropertyBagWriter(IPropertyBag& bag, bool withDefaults) : bag_(bag), withDefaults_(withDefaults) {}
    bool IsLoading() const override { return false; }

private:
    void Save(const char* name, const Variant& value, bool isDefault) override;

    IPropertyBag& bag_;
    bool withDefaults_;
};

}  // namespace halvane
