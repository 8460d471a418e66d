#pragma once

#include <string_view>
#include <type_traits>

#include "frame/error.h"
#include "platform/fault_guard.h"
#include "platform/handle.h"

namespace halvane {

/// A library that the settings name, with its entry. It is unloaded with this object, unless a call into it has
/// faulted.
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

/// Goes by the settings described in halvane_plugin.h. Empty when the library or its entry is not named or not found;
/// a library that is named but cannot be loaded, or lacks the entry, is logged.
Plugin LoadPlugin(std::string_view category, std::string_view name);

/// Raises the error for a call of the entry at `entry` that ended with `raised`. After a processor fault the entry's
/// library stays loaded until the process ends: its own locks may still be held, since its cleanups need not run for
/// a fault, and freeing it would run its detach under the loader's lock.
[[noreturn]] void ReportFailedCall(const void* entry, const ProcessorFault& raised);

/// Whether a setting names a library or a function that LoadPlugin would use.
bool IsPluginSetting(std::string_view settingName);

/// Calls a plug-in's entry on the module's behalf, so what goes wrong in it is the module's to report: a C++
/// exception becomes a numbered error before it leaves (it must not outlive the library's code), and a processor
/// fault or a structured exception that the library leaves unhandled ends the call with error 97 or 98; after a fault
/// the library stays loaded for good.
template <class Entry, class... Arguments>
auto CallPlugin(Entry entry, Arguments... arguments) {
    const auto returned = [&] {
        try {
            return CallForeign(entry, arguments...);
        } catch (...) {
            throw CurrentDicomError();
        }
    }();
    if (returned.raised) {
        ReportFailedCall(reinterpret_cast<const void*>(entry), *returned.raised);
    }
    if constexpr (!std::is_void_v<std::invoke_result_t<Entry, Arguments...>>) {
        return returned.value;
    }
}

}  // namespace halvane
