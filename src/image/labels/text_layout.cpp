/*
 * Breaks text into lines by cutting one line at a time off the front until nothing is left.
 * FirstLine picks the next line, and LayOutText then drops the breaks and spaces behind it. The
 * lines are views into the caller's text, which must outlive them.
 */
#include "image/labels/text_layout.h"

#include <algorithm>

namespace halvane {
namespace {

/// Bounds the work for a line, whatever the width on offer.
constexpr std::size_t MaxLineLength = 4096;

std::wstring_view FirstLine(std::wstring_view text, int maxWidth, const MeasureText& measure) {
    text = text.substr(0, MaxLineLength);
    text = text.substr(0, text.find_first_of(L"\r\n"));
    std::size_t fitting = 1;
    while (fitting < text.size() && measure(text.substr(0, fitting + 1)) <= maxWidth) {
        ++fitting;
    }
    if (fitting >= text.size()) {
        return text;
    }
    if (const std::size_t space = text.rfind(L' ', fitting - 1); space != text.npos && space > 0) {
        return text.substr(0, space);
    }
    // One character fewer than fits, so that a surrogate pair is not split: with four fitting in
    // "abcdef" the line is "abc". A low surrogate in last place completes its pair and stays.
    return text.substr(0, IS_LOW_SURROGATE(text[fitting - 1]) ? fitting : fitting - 1);
}

}  // namespace

TextLayout LayOutText(std::wstring_view text, int maxWidth, int lineHeight, const MeasureText& measure) {
    TextLayout layout;
    int widest = 0;
    while (!text.empty()) {
        const std::wstring_view line = FirstLine(text, maxWidth, measure);
        const std::size_t consumed = std::min(text.find_first_not_of(L"\r\n ", line.size()), text.size());
        // Nothing fitted and nothing could be skipped, so going on would loop for ever.
        if (consumed == 0) {
            return layout;
        }
        layout.lines.push_back({line, measure(line)});
        widest = std::max(widest, layout.lines.back().width);
        text.remove_prefix(consumed);
    }
    layout.size = {widest, Truncate(static_cast<double>(layout.lines.size()) * lineHeight)};
    return layout;
}

}  // namespace halvane
