#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvane {

/// The words of a list of UIDs, which blanks, colons or semicolons separate, and stars too if asked.
std::vector<std::string> SplitSyntaxList(std::string_view text, bool alsoStar = false);

}  // namespace halvane
