#include "frame/resource_string.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "frame/log.h"
#include "frame/settings.h"
#include "platform/text.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

constexpr LANGID Neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr LANGID BritishEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);
constexpr LANGID AmericanEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::wstring_view FindFirstString(unsigned id, std::span<const LANGID> languages) {
    for (const LANGID language : languages) {
        if (const std::wstring_view text = ModuleString(id, language); !text.empty()) {
            return text;
        }
    }
    return {};
}

/// The language itself, its other regions, and then the languages of last resort.
auto NearestLanguages(LANGID language) {
    constexpr int Regions = 16;
    constexpr std::array LastResorts{Neutral, BritishEnglish, AmericanEnglish};
    std::array<LANGID, 1 + Regions + LastResorts.size()> languages{language};
    for (int region = 0; region < Regions; ++region) {
        languages[1 + region] = MAKELANGID(PRIMARYLANGID(language), region);
    }
    std::ranges::copy(LastResorts, languages.end() - LastResorts.size());
    return languages;
}

}  // namespace

std::string LoadResString(unsigned id) {
    const auto language = static_cast<LANGID>(GetRegWord("Language", LANGIDFROMLCID(GetUserDefaultLCID())));
    const std::wstring_view text = FindFirstString(id, NearestLanguages(language));
    if (text.empty()) {
        std::string fallback = LoadSystemChoiceString(id);
        LogPrintf(NoAssociation, LogLevel::Details, "Lookup failed - using LoadString - res='%s'", fallback);
        return fallback;
    }
    const std::string converted = Narrow(text, GetRegWord("CodePage", CP_THREAD_ACP));
    return converted.empty() ? Narrow(text) : converted;
}

std::string LoadSystemChoiceString(unsigned id) {
    return Narrow(SystemChoiceString(id));
}

}  // namespace halvane
