/*
 * Checks how text is broken into lines for a given width. A table pairs texts with the expected
 * lines and overall size, and a simple measure replaces real fonts so that the outcome can be
 * counted by hand.
 */
#include "image/labels/text_layout.h"

#include <string>

#include <gtest/gtest.h>

namespace halvane::test {
namespace {

TEST(LabelTextLayout, BreaksAtLineEndsThenSpacesThenWithinWords) {
    const struct {
        std::wstring text;
        int room;
        std::wstring lines;
        Size size;
    } cases[]{
        {L"one\r\n\r\n  three", 100, L"one|three|", {50, 24}},
        {L"\r\none", 100, L"|one|", {30, 24}},
        {L"one two three", 80, L"one two|three|", {70, 24}},
        {L"one two", 70, L"one two|", {70, 12}},
        {L"abcdefgh", 40, L"abc|def|gh|", {30, 36}},
        {L"ab\xD83D\xDE00gh", 40, L"ab\xD83D\xDE00|gh|", {40, 24}},
        {L"a\nbc", 15, L"a|", {0, 0}},
        {L"", 100, L"", {0, 0}},
    };
    for (const auto& [text, room, lines, size] : cases) {
        const TextLayout layout =
            LayOutText(text, room, 12, [](std::wstring_view part) { return 10 * static_cast<int>(part.size()); });
        std::wstring joined;
        for (const TextLayout::Line& line : layout.lines) {
            joined.append(line.text).append(L"|");
        }
        EXPECT_EQ(joined, lines);
        EXPECT_EQ(layout.size, size) << text;
    }
}

}  // namespace
}  // namespace halvane::test
