#pragma once

#include <string_view>

#include "platform/handle.h"

namespace halvane {

/// A library that the settings name, with its entry. It is unloaded with this object.
class Plugin {
public:
    Plugin() = default;
    Plugin(Library library, FARPROC entry, FARPROC prepare)
        : library_(std::move(library)), entry_(entry), prepare_(prepare) {}

    explicit operator bool() const { return library_ != nullptr; }

    template <class Function>
    Function Entry() const {
        return As<Function>(entry_);
    }

    /// Null when the plug-in has none.
    template <class Function>
    Function Prepare() const {
        return As<Function>(prepare_);
    }

private:
    template <class Function>
    static Function As(FARPROC address) {
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    }

    Library library_;
    FARPROC entry_ = nullptr;
    FARPROC prepare_ = nullptr;
};

/// Goes by the settings described in halvane_plugin.h. Empty when the library or its entry is not named or not found.
Plugin LoadPlugin(std::string_view category, std::string_view name);

/// Whether a setting names a library or a function that LoadPlugin would use.
bool IsPluginSetting(std::string_view settingName);

}  // namespace halvane
