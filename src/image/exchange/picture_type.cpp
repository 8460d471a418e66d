/*
 * Reduces caller text to an upper-case format word that can be compared with plain literals;
 * neither function reports an error for unknown input.
 */
#include "image/exchange/picture_type.h"

#include <algorithm>

#include "platform/text.h"

namespace halvane {

ImportType ParseTypeString(std::string_view type) {
    const std::size_t slash = type.find('/');
    const std::string option = slash == type.npos ? "" : ToUpper(type.substr(slash + 1));
    return {.format = ToUpper(type.substr(0, slash)),
            .colour = option == "MONO"                          ? ImportColour::Mono
                      : option == "COLOR" || option == "COLOUR" ? ImportColour::Colour
                                                                : ImportColour::Automatic};
}

// With `longest` 4, "scan.jpeg" and "a.jpg" give "JPEG" and "JPG"; the minimum keeps the start
// valid for shorter names.
std::string FormatOfFileName(std::wstring_view fileName, std::size_t longest) {
    const std::wstring_view end = fileName.substr(fileName.size() - std::min(longest, fileName.size()));
    const std::size_t stop = end.rfind(L'.');
    return ToUpper(Narrow(stop == end.npos ? end : end.substr(stop + 1)));
}

}  // namespace halvane
