/*
 * Compares the string tables linked into the test program, so that a translation cannot lack an
 * error text or change its format placeholders. StringIn() fetches the raw text of one language,
 * Placeholders() extracts the parts a formatting call would interpret, and the test compares both
 * with English for each id.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>
#include <vector>

namespace {

constexpr LANGID English = 1033;
constexpr LANGID German = 1031;
constexpr LANGID Spanish = 2058;
constexpr LANGID French = 3084;

// Reads the table directly, because LoadStringW would hide a missing translation behind another language.
std::wstring StringIn(LANGID language, unsigned id) {
    constexpr unsigned StringsPerBlock = 16;
    const HMODULE module = GetModuleHandleW(nullptr);
    // Strings are stored in blocks of 16 numbered from 1: id 1999 is in block 125, after 15
    // others.
    const HRSRC block = FindResourceExW(module, reinterpret_cast<LPCWSTR>(RT_STRING),
                                        MAKEINTRESOURCEW(id / StringsPerBlock + 1), language);
    if (!block) {
        return {};
    }
    const auto* counted = static_cast<const wchar_t*>(LockResource(LoadResource(module, block)));
    for (unsigned skipped = 0; skipped < id % StringsPerBlock; ++skipped) {
        // Each string is a length followed by that many characters without a null; an absent one
        // is a lone zero, so this steps over it too.
        counted += 1 + *counted;
    }
    return std::wstring(counted + 1, *counted);
}

std::vector<std::wstring> Placeholders(const std::wstring& text) {
    static const std::wregex placeholder(L"%[-+ #0-9.hl]*.?");
    return {std::wsregex_token_iterator(text.begin(), text.end(), placeholder), std::wsregex_token_iterator()};
}

TEST(StringTables, EveryErrorIsTranslatedWithTheSamePlaceholders) {
    // Without the tables every lookup would be empty and all the comparisons below would pass.
    ASSERT_EQ(StringIn(English, 1999), L"%s") << "the string tables are not linked in";

    for (unsigned id = 1001; id <= 1999; ++id) {
        const std::wstring original = StringIn(English, id);
        for (const LANGID language : {German, Spanish, French}) {
            SCOPED_TRACE(testing::Message() << "string " << id << " in language " << language);
            const std::wstring translation = StringIn(language, id);
            EXPECT_EQ(translation.empty(), original.empty());
            EXPECT_EQ(Placeholders(translation), Placeholders(original));
        }
    }
}

}  // namespace
