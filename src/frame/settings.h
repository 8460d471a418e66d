#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Settings are values under HKEY_LOCAL_MACHINE\Software\Tarvell\Halvane, or under its subkeys 3 and 2. A name may be a
// path, with '\' or '/', and has no case. The first result for a name, be it the caller's default, stays in force.

namespace halvane {

std::uint32_t GetRegWord(std::string_view name, std::uint32_t defaultValue);
std::string GetRegString(std::string_view name, std::string_view defaultValue);

/// The same setting as GetRegString, for one that names a file or folder.
std::wstring GetRegPath(std::string_view name, std::wstring_view defaultValue);

inline bool GetRegFlag(std::string_view name, bool defaultValue) {
    return GetRegWord(name, defaultValue ? 1 : 0) != 0;
}

/// For a name made with text from outside, such as a peer's UID, of which there is no end: one that the registry did
/// not hold when it was first looked at, and that no override has set, is always empty, and is not kept.
std::string GetRegStringOfOutsideName(std::string_view name);
std::wstring GetRegPathOfOutsideName(std::string_view name);

/// What a host reads: the value in force, or 0 or "" when neither the module nor the host has fixed one and the
/// registry holds none. That fixes nothing, so the module's own readers still get their defaults.
std::uint32_t HostRegWord(std::string_view name);
std::wstring HostRegString(std::string_view name);

// Overrides last as long as the module is loaded; the registry is not written.
void OverrideRegWord(std::string_view name, std::uint32_t value);
void OverrideRegString(std::string_view name, std::wstring_view value);

void CloseSettingsKey();

}  // namespace halvane
