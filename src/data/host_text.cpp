#include "data/host_text.h"

#include <optional>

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

/// For the message: the first character that the code page cannot hold on its own.
char32_t FirstMissingCharacter(std::wstring_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::wstring_view character = CharacterAt(text, at);
        if (!NarrowExactly(character)) {
            return CodePoint(character);
        }
        at += character.size();
    }
    return CodePoint(CharacterAt(text, 0));
}

}  // namespace

std::string HostTextToValue(std::wstring_view text) {
    std::optional<std::string> bytes = NarrowExactly(text);
    if (!bytes) {
        ThrowDicomError(Error::TextNotInCodePage, GetACP(), FirstMissingCharacter(text));
    }
    return *std::move(bytes);
}

}  // namespace halvane
