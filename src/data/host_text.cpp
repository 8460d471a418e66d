#include "data/host_text.h"

#include <optional>

#include "data/character_set.h"
#include "frame/error.h"
#include "platform/text.h"
#include "platform/win32.h"

namespace halvane {
namespace {

/// One character, which may take two UTF-16 units.
std::wstring_view CharacterAt(std::wstring_view text, std::size_t at) {
    const bool isPair = IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1]);
    return text.substr(at, isPair ? 2 : 1);
}

char32_t CodePoint(std::wstring_view character) {
    constexpr char32_t FirstOfPairs = 0x10000;
    constexpr unsigned BitsOfEachHalf = 10;
    if (character.size() < 2) {
        return character[0];
    }
    return FirstOfPairs + ((char32_t{character[0]} - HIGH_SURROGATE_START) << BitsOfEachHalf) +
           (char32_t{character[1]} - LOW_SURROGATE_START);
}

/// Raises for text that `encode` gives nothing, with the first character that it cannot take on its own.
template <class Encode>
std::string Encoded(std::wstring_view text, std::string_view characterSetName, Encode encode) {
    if (std::optional<std::string> bytes = encode(text)) {
        return *std::move(bytes);
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::wstring_view character = CharacterAt(text, at);
        if (!encode(character)) {
            ThrowDicomError(Error::TextNotInCharacterSet, characterSetName, CodePoint(character));
        }
        at += character.size();
    }
    // Each character has bytes of its own, but together they would read as something else.
    ThrowDicomError(Error::TextNotInCharacterSet, characterSetName, CodePoint(CharacterAt(text, 0)));
}

}  // namespace

std::string HostTextToValue(std::wstring_view text) {
    return Encoded(text, Format("CP%u", GetACP()), [](std::wstring_view part) { return NarrowExactly(part); });
}

std::string HostTextToValue(std::wstring_view text, VR vr, std::string_view characterSet) {
    if (!UsesSpecificCharacterSet(vr) || Trim(characterSet).empty()) {
        return HostTextToValue(text);
    }
    return Encoded(text, characterSet,
                   [&](std::wstring_view part) { return CUnicode::EncodeValue(part, vr, characterSet); });
}

}  // namespace halvane
