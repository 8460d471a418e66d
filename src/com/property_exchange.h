#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "platform/variant.h"

namespace halvane {

/// One pass over a control's stored properties: saving them, loading them, or giving them their defaults. A control
/// lists its properties once, and the list serves every medium.
class PropertyExchange {
public:
    /// A property bag can leave out what has its default.
    enum class Saving { UnlessDefault, Always };

    virtual bool IsLoading() const = 0;

    /// The version of the data: the control's own, unless older data are being loaded.
    std::uint32_t Version() const { return static_cast<std::uint32_t>(version_); }

    /// A property that cannot be loaded gets its default. One that cannot be saved throws.
    template <VariantScalar T>
    void Exchange(const char* name, T& property, const std::type_identity_t<T>& defaultValue,
                  Saving saving = Saving::UnlessDefault) {
        if (IsLoading()) {
            const std::optional<Variant> stored = Load(name, VariantTypeOf<T>);
            property = stored ? stored->TryAs<T>().value_or(defaultValue) : defaultValue;
        } else {
            Save(name, Variant(property), saving == Saving::UnlessDefault && property == defaultValue);
        }
    }

    /// A property that older data lack, and that gets its default from them.
    template <VariantScalar T>
    void ExchangeSince(std::uint32_t version, const char* name, T& property,
                       const std::type_identity_t<T>& defaultValue) {
        if (Version() >= version) {
            Exchange(name, property, defaultValue);
        } else {
            property = defaultValue;
        }
    }

    /// Comes before every property.
    void ExchangeVersion(std::uint32_t current) {
        version_ = static_cast<long>(current);
        Exchange("_Version", version_, static_cast<long>(current), Saving::Always);
    }

protected:
    ~PropertyExchange() = default;

    virtual std::optional<Variant> Load(const char* /*name*/, VARTYPE /*type*/) { return std::nullopt; }
    virtual void Save(const char* /*name*/, const Variant& /*value*/, bool /*isDefault*/) {}

private:
    long version_ = 0;
};

}  // namespace halvane
