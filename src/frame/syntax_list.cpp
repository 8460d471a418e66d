#include "frame/syntax_list.h"

#include <algorithm>

#include "platform/text.h"

namespace halvane {

std::vector<std::string> SplitSyntaxList(std::string_view text, bool alsoStar) {
    const char* separators = alsoStar ? " :;*" : " :;";
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (const std::string_view word = Trim(text.substr(start, end - start)); !word.empty()) {
            words.emplace_back(word);
        }
        start = end + 1;
    }
    return words;
}

}  // namespace halvane
