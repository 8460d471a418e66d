#include "platform/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace halvane::test {
namespace {

constexpr unsigned Western = 1252;
constexpr unsigned CentralEuropean = 28592;
constexpr unsigned ShiftJis = 932;
constexpr unsigned Utf7 = 65000;
constexpr unsigned Utf8 = 65001;

// Where Narrow puts "L" for "Ł" and "?" for "山", there is nothing. UTF-7 and UTF-8 take neither WC_NO_BEST_FIT_CHARS
// nor lpUsedDefaultChar, and UTF-8 cannot hold an unpaired surrogate.
TEST(NarrowExactly, GivesTextOnlyWhereTheCodePageHoldsEveryCharacter) {
    const struct {
        const wchar_t* text;
        unsigned codePage;
        std::optional<std::string> narrow;
    } cases[] = {
        {L"", Western, ""},
        {L"M\u00FCller", Western,
         "M\xFC"
         "ller"},
        {L"Why?", Western, "Why?"},
        {L"\u0141\u00F3d\u017A", Western, std::nullopt},
        {L"\u5C71\u7530*", Western, std::nullopt},
        {L"\u0141\u00F3d\u017A", CentralEuropean,
         "\xA3\xF3"
         "d\xBC"},
        {L"\u5C71\u7530*", ShiftJis, "\x8E\x52\x93\x63*"},
        {L"\u5C71\u7530*", Utf8, "\xE5\xB1\xB1\xE7\x94\xB0*"},
        {L"\u5C71\u7530", Utf7, "+XHF1MA-"},
        {L"a\xD800"
         L"b",
         Utf8, std::nullopt},
    };
    for (const auto& [text, codePage, narrow] : cases) {
        EXPECT_EQ(NarrowExactly(text, codePage), narrow) << codePage << ' ' << Narrow(text, Utf8);
    }
    EXPECT_EQ(Narrow(L"\u0141\u00F3d\u017A", Western),
              "L\xF3"
              "dz");
}

}  // namespace
}  // namespace halvane::test
