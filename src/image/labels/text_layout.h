#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace halvane {

/// A label's text, broken into lines.
struct TextLayout {
    struct Line {
        /// Part of the text that was laid out.
        std::wstring_view text;
        int width;
    };

    std::vector<Line> lines;
    /// Zero when the layout ended early, at a line that had no room for two characters.
    Size size;
};

using MeasureText = std::function<int(std::wstring_view)>;

/// Breaks at line ends, then at spaces, then within words. Empty lines are dropped, but for a first one.
TextLayout LayOutText(std::wstring_view text, int maxWidth, int lineHeight, const MeasureText& measure);

}  // namespace halvane
