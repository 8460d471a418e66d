#pragma once

#include <optional>
#include <string_view>

#include "frame/error.h"
#include "pixel/plugin.h"
#include "platform/variant.h"

namespace halvane {

/// The `Information` argument of an import or export, which is a JPEG's quality or whatever a filter makes of it.
using Information = std::optional<Variant>;

/// An import or export filter that the settings name (see halvane_plugin.h), loaded for one call.
class FilterLibrary {
public:
    FilterLibrary(std::string_view category, std::string_view format) : plugin_(LoadPlugin(category, format)) {}

    explicit operator bool() const { return static_cast<bool>(plugin_); }

    /// Runs `call(entry, VARIANT* information, const char** errorText)`, which calls the entry with CallPlugin, and
    /// raises Error::ImportExportFilter when that leaves an error text.
    template <class Entry, class Call>
    void Run(const Information& information, Call call) const {
        Variant copy = information.value_or(Variant::Missing());
        const char* errorText = nullptr;
        call(plugin_.Entry<Entry>(), &copy, &errorText);
        if (errorText) {
            ThrowDicomError(Error::ImportExportFilter, errorText);
        }
    }

private:
    Plugin plugin_;
};

}  // namespace halvane
