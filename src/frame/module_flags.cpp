#include "frame/module_flags.h"

#include "frame/settings.h"
#include "platform/critical_section.h"

namespace halvane {
namespace {

ModuleFlags flags;

CriticalSection directionsLock;
std::wstring directions = LR"(R\L\A\P\I\S)";

}  // namespace

ModuleFlags& Flags() {
    return flags;
}

void LoadModuleFlags() {
    flags.paletteSupport = GetRegFlag("PaletteSupport", true);
    flags.enableExtendedNegotiation = GetRegFlag("EnableExtendedNegotiation", false);
}

std::wstring DirectionStrings() {
    const std::scoped_lock lock(directionsLock);
    return directions;
}

void SetDirectionStrings(const std::wstring& text) {
    const std::scoped_lock lock(directionsLock);
    directions = text;
}

}  // namespace halvane
