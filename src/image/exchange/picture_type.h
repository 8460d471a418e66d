#pragma once

#include <string>
#include <string_view>

#include "image/exchange/dib_import.h"

// The `Type` argument of imports and exports. Formats are words in upper case.

namespace halvane {

struct ImportType {
    std::string format;
    ImportColour colour = ImportColour::Automatic;
};

/// A format, perhaps followed by "/COLOR", "/COLOUR" or "/MONO".
ImportType ParseTypeString(std::string_view type);

/// What follows the last full stop of a file name, or else its last `longest` characters.
std::string FormatOfFileName(std::wstring_view fileName, std::size_t longest);

inline bool IsBitmapFormat(std::string_view format) {
    return format == "BMP" || format == "DIB";
}

inline bool IsJpegFormat(std::string_view format) {
    return format == "JPG" || format == "JPEG";
}

}  // namespace halvane
