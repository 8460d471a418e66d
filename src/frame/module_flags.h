#pragma once

#include <atomic>
#include <string>

namespace halvane {

/// Switches that are read from the settings once, at start-up.
struct ModuleFlags {
    std::atomic<bool> paletteSupport = true;
    std::atomic<bool> enableExtendedNegotiation = false;
};

ModuleFlags& Flags();
void LoadModuleFlags();

/// What orientation markers show for right, left, anterior, posterior, inferior and superior, separated by backslashes.
std::wstring DirectionStrings();
void SetDirectionStrings(const std::wstring& text);

}  // namespace halvane
