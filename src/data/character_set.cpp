#include "data/character_set.h"

#include <algorithm>
#include <cstdint>

#include "data/gb18030.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr unsigned WesternCodePage = 1252;
constexpr unsigned ThaiCodePage = 874;
constexpr unsigned ShiftJisCodePage = 932;
constexpr unsigned ChineseCodePage = 936;
constexpr unsigned KoreanCodePage = 949;
constexpr unsigned AsciiCodePage = 20127;
constexpr unsigned EucJpCodePage = 20932;
constexpr unsigned Utf8CodePage = 65001;

constexpr unsigned Iso8859CodePage(unsigned part) {
    return 28590 + part;
}

constexpr char Escape = '\x1B';
constexpr std::uint8_t HighBit = 0x80;
constexpr wchar_t ReplacementCharacter = 0xFFFD;

// The sets of 94 x 94 characters. Windows' own ISO 2022 code pages are not on every system, so each character is
// taken to its place in a code page that is. Rows and cells count from 0.

constexpr int RowsOfASet = 94;
/// The bytes of row 0 or cell 0 in either code element.
constexpr int FirstG0Byte = 0x21;
constexpr int FirstG1Byte = 0xA1;

using PairDecoder = std::wstring (*)(int row, int cell);

std::wstring WidenPair(int lead, int trail, unsigned codePage) {
    return Widen(std::string{static_cast<char>(lead), static_cast<char>(trail)}, codePage);
}

/// Shift JIS rather than EUC-JP, for the circled digits and Roman numerals that Japanese systems put in row 13.
std::wstring DecodeJisX0208(int row, int cell) {
    const int lead = row / 2 + (row < 62 ? 0x81 : 0xC1);
    const int trail = cell + (row % 2 == 1 ? 0x9F : cell < 63 ? 0x40 : 0x41);
    return WidenPair(lead, trail, ShiftJisCodePage);
}

/// The code page has no three-byte codes: it marks this set by a second byte without the high bit.
std::wstring DecodeJisX0212(int row, int cell) {
    return WidenPair(FirstG1Byte + row, FirstG0Byte + cell, EucJpCodePage);
}

std::wstring DecodeKsX1001(int row, int cell) {
    return WidenPair(FirstG1Byte + row, FirstG1Byte + cell, KoreanCodePage);
}

/// G0 has the bytes below 0x80, G1 the others.
enum class CodeElement { G0, G1 };

struct CharacterSet {
    /// Its number in the ISO register, with which its defined terms end.
    std::string_view number;
    /// What follows ESC to designate it.
    std::string_view escape;
    CodeElement element;
    /// For a set with one byte per character.
    unsigned codePage;
    /// For a set with two.
    PairDecoder decodePair;
};

// PS3.3 tables C.12-2 to C.12-4.
constexpr CharacterSet CharacterSets[] = {
    {"6", "(B", CodeElement::G0, WesternCodePage},
    {"100", "-A", CodeElement::G1, Iso8859CodePage(1)},
    {"101", "-B", CodeElement::G1, Iso8859CodePage(2)},
    {"109", "-C", CodeElement::G1, Iso8859CodePage(3)},
    {"110", "-D", CodeElement::G1, Iso8859CodePage(4)},
    {"144", "-L", CodeElement::G1, Iso8859CodePage(5)},
    {"127", "-G", CodeElement::G1, Iso8859CodePage(6)},
    {"126", "-F", CodeElement::G1, Iso8859CodePage(7)},
    {"138", "-H", CodeElement::G1, Iso8859CodePage(8)},
    {"148", "-M", CodeElement::G1, Iso8859CodePage(9)},
    {"13", ")I", CodeElement::G1, ShiftJisCodePage},
    {"13", "(J", CodeElement::G0, ShiftJisCodePage},
    {"166", "-T", CodeElement::G1, ThaiCodePage},
    {.number = "87", .escape = "$B", .element = CodeElement::G0, .decodePair = DecodeJisX0208},
    {.number = "159", .escape = "$(D", .element = CodeElement::G0, .decodePair = DecodeJisX0212},
    {.number = "149", .escape = "$)C", .element = CodeElement::G1, .decodePair = DecodeKsX1001},
};
constexpr const CharacterSet& DefaultSet = CharacterSets[0];

template <class Predicate>
const CharacterSet* FindSet(Predicate matches) {
    const CharacterSet* set = std::ranges::find_if(CharacterSets, matches);
    return set != std::end(CharacterSets) ? set : nullptr;
}

const CharacterSet* FindDefinedTerm(std::string_view term, std::string_view prefix) {
    return FindSet(
        [&](const CharacterSet& set) { return term.starts_with(prefix) && term.substr(prefix.size()) == set.number; });
}

const CharacterSet* FindEscape(std::string_view bytes) {
    if (!bytes.starts_with(Escape)) {
        return nullptr;
    }
    return FindSet([&](const CharacterSet& set) { return bytes.substr(1).starts_with(set.escape); });
}

/// The row or cell that a byte stands for in a two-byte set; negative when it is none of that set's.
int PositionIn(const CharacterSet& set, char byte) {
    const int position = static_cast<std::uint8_t>(byte) - (set.element == CodeElement::G0 ? FirstG0Byte : FirstG1Byte);
    return position < RowsOfASet ? position : -1;
}

/// Appends the character with which `bytes` begin and returns its length.
std::size_t DecodeCharacter(std::string_view bytes, const CharacterSet& set, std::wstring& text) {
    if (set.decodePair && bytes.size() >= 2) {
        const int row = PositionIn(set, bytes[0]);
        const int cell = PositionIn(set, bytes[1]);
        if (row >= 0 && cell >= 0) {
            text += set.decodePair(row, cell);
            return 2;
        }
    }
    if ((bytes[0] & HighBit) == 0) {
        text += static_cast<wchar_t>(bytes[0]);
    } else if (set.decodePair) {
        text += ReplacementCharacter;
    } else {
        text += Widen(bytes.substr(0, 1), set.codePage);
    }
    return 1;
}

/// PS3.5 section 6.1.2.5. Even where the first term names a two-byte G0 set, text is ASCII until it escapes to that.
std::wstring DecodeWithCodeExtensions(std::string_view bytes, const CharacterSet& first, std::string_view delimiters) {
    const CharacterSet* const initialG1 = first.element == CodeElement::G1 ? &first : &DefaultSet;
    const CharacterSet* g0 = &DefaultSet;
    const CharacterSet* g1 = initialG1;
    std::wstring text;
    while (!bytes.empty()) {
        if (const CharacterSet* designated = FindEscape(bytes)) {
            (designated->element == CodeElement::G0 ? g0 : g1) = designated;
            bytes.remove_prefix(1 + designated->escape.size());
            continue;
        }
        // In a two-byte set, the byte of a delimiter is half of a character.
        if (!g0->decodePair && delimiters.find(bytes[0]) != delimiters.npos) {
            g1 = initialG1;
        }
        bytes.remove_prefix(DecodeCharacter(bytes, (bytes[0] & HighBit) == 0 ? *g0 : *g1, text));
    }
    return text;
}

/// With blanks for underscores, since writers confuse the two.
std::string FirstTerm(std::string_view specificCharacterSet) {
    const std::size_t separator = specificCharacterSet.find('\\');
    std::string term(Trim(specificCharacterSet.substr(0, separator)));
    if (term.empty()) {
        return separator == specificCharacterSet.npos ? "ISO IR 6" : "ISO 2022 IR 6";
    }
    std::ranges::replace(term, '_', ' ');
    return term;
}

unsigned EncodingCodePage(std::string_view term) {
    if (term == "ISO IR 192") {
        return Utf8CodePage;
    }
    if (term == "GB18030") {
        return ChineseCodePage;
    }
    const CharacterSet* set = FindDefinedTerm(term, term.starts_with("ISO 2022") ? "ISO 2022 IR " : "ISO IR ");
    return set && set != &DefaultSet && !set->decodePair ? set->codePage : AsciiCodePage;
}

}  // namespace

bool UsesSpecificCharacterSet(VR vr) {
    return vr == VR::SH || vr == VR::LO || vr == VR::ST || vr == VR::LT || vr == VR::PN || vr == VR::UC || vr == VR::UT;
}

std::wstring CUnicode::DecodeValue(std::string_view bytes, VR vr, std::string_view specificCharacterSet) {
    if (!UsesSpecificCharacterSet(vr)) {
        return Widen(bytes);
    }
    const std::string term = FirstTerm(specificCharacterSet);
    if (term == "ISO IR 192") {
        return Widen(bytes, Utf8CodePage);
    }
    if (term == "GB18030") {
        return DecodeGB18030(bytes);
    }
    if (const CharacterSet* first = FindDefinedTerm(term, "ISO 2022 IR ")) {
        return DecodeWithCodeExtensions(bytes, *first, vr == VR::PN ? "\r\n^=" : "\r\n");
    }
    const CharacterSet* set = FindDefinedTerm(term, "ISO IR ");
    return Widen(bytes, set && !set->decodePair ? set->codePage : AnsiCodePage);
}

std::optional<std::string> CUnicode::EncodeValue(std::wstring_view text, std::string_view specificCharacterSet) {
    const unsigned codePage = EncodingCodePage(FirstTerm(specificCharacterSet));
    const std::string bytes = Narrow(text, codePage);
    // Windows puts a look-alike in place of a missing character, and Shift JIS has more than JIS X 0201.
    const bool whole = DecodeValue(bytes, VR::LT, specificCharacterSet) == text &&
                       (codePage != ShiftJisCodePage || bytes.size() == text.size());
    return whole || codePage == Utf8CodePage ? std::optional(bytes) : std::nullopt;
}

}  // namespace halvane
