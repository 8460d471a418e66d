#include "data/character_set.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/gb18030.h"
#include "platform/text.h"
#include "platform/win32.h"

namespace halvane {
namespace {

constexpr unsigned WesternCodePage = 1252;
constexpr unsigned ThaiCodePage = 874;
constexpr unsigned ShiftJisCodePage = 932;
constexpr unsigned GbkCodePage = 936;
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

/// A character's place in a set of 94 x 94.
struct Position {
    int row;
    int cell;
};

/// None for a character that the set lacks. A position whose character comes back different is not used either.
using PairEncoder = std::optional<Position> (*)(wchar_t character);

std::wstring WidenPair(int lead, int trail, unsigned codePage) {
    return Widen(std::string{static_cast<char>(lead), static_cast<char>(trail)}, codePage);
}

/// The two bytes that the code page gives the character, which Windows may also give to no character or to several.
std::optional<std::pair<int, int>> NarrowPair(wchar_t character, unsigned codePage) {
    const std::optional<std::string> bytes = NarrowExactly({&character, 1}, codePage);
    if (!bytes || bytes->size() != 2) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::uint8_t>((*bytes)[0]), static_cast<std::uint8_t>((*bytes)[1])};
}

std::optional<Position> PositionOfPair(std::pair<int, int> pair, int firstLead, int firstTrail) {
    const Position position{pair.first - firstLead, pair.second - firstTrail};
    const auto isWithin = [](int index) { return index >= 0 && index < RowsOfASet; };
    return isWithin(position.row) && isWithin(position.cell) ? std::optional(position) : std::nullopt;
}

/// Shift JIS rather than EUC-JP, for the circled digits and Roman numerals that Japanese systems put in row 13.
std::wstring DecodeJisX0208(int row, int cell) {
    const int lead = row / 2 + (row < 62 ? 0x81 : 0xC1);
    const int trail = cell + (row % 2 == 1 ? 0x9F : cell < 63 ? 0x40 : 0x41);
    return WidenPair(lead, trail, ShiftJisCodePage);
}

/// Only the rows that JIS X 0208 itself fills (1 to 8 and 16 to 84), which every reader knows.
std::optional<Position> EncodeJisX0208(wchar_t character) {
    const std::optional<std::pair<int, int>> pair = NarrowPair(character, ShiftJisCodePage);
    if (!pair) {
        return std::nullopt;
    }
    const auto [lead, trail] = *pair;
    const bool isOddRow = trail >= 0x9F;
    const Position position{
        .row = (lead - (lead < 0xE0 ? 0x81 : 0xC1)) * 2 + (isOddRow ? 1 : 0),
        .cell = trail - (isOddRow       ? 0x9F
                         : trail < 0x7F ? 0x40
                                        : 0x41),
    };
    constexpr int LastSymbolRow = 7;
    constexpr int FirstKanjiRow = 15;
    constexpr int LastKanjiRow = 83;
    const bool isStandard =
        position.row <= LastSymbolRow || (position.row >= FirstKanjiRow && position.row <= LastKanjiRow);
    return isStandard && position.cell >= 0 && position.cell < RowsOfASet ? std::optional(position) : std::nullopt;
}

/// The code page has no three-byte codes: it marks this set by a second byte without the high bit.
std::wstring DecodeJisX0212(int row, int cell) {
    return WidenPair(FirstG1Byte + row, FirstG0Byte + cell, EucJpCodePage);
}

std::optional<Position> EncodeJisX0212(wchar_t character) {
    const std::optional<std::pair<int, int>> pair = NarrowPair(character, EucJpCodePage);
    return pair ? PositionOfPair(*pair, FirstG1Byte, FirstG0Byte) : std::nullopt;
}

std::wstring DecodeKsX1001(int row, int cell) {
    return WidenPair(FirstG1Byte + row, FirstG1Byte + cell, KoreanCodePage);
}

/// The code page's other two-byte codes are its own additions to the set.
std::optional<Position> EncodeKsX1001(wchar_t character) {
    const std::optional<std::pair<int, int>> pair = NarrowPair(character, KoreanCodePage);
    return pair ? PositionOfPair(*pair, FirstG1Byte, FirstG1Byte) : std::nullopt;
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
    PairEncoder encodePair;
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
    {"87", "$B", CodeElement::G0, 0, DecodeJisX0208, EncodeJisX0208},
    {"159", "$(D", CodeElement::G0, 0, DecodeJisX0212, EncodeJisX0212},
    {"149", "$)C", CodeElement::G1, 0, DecodeKsX1001, EncodeKsX1001},
};
constexpr const CharacterSet& DefaultSet = CharacterSets[0];
/// JIS X 0201's Roman letters, the G0 set of ISO 2022 IR 13.
constexpr const CharacterSet& JisRomanSet = *std::ranges::find(CharacterSets, "(J", &CharacterSet::escape);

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

/// Those after which the first set is back.
std::string_view Delimiters(VR vr) {
    return vr == VR::PN ? "\r\n^=" : "\r\n";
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

/// The sets that the terms name, in their order, for characters that the initial ones lack.
std::vector<const CharacterSet*> ExtensionSets(std::string_view specificCharacterSet) {
    std::vector<const CharacterSet*> sets;
    for (const std::string_view value : Split(specificCharacterSet, '\\')) {
        std::string term(Trim(value));
        std::ranges::replace(term, '_', ' ');
        if (const CharacterSet* set = FindDefinedTerm(term, "ISO 2022 IR ")) {
            sets.push_back(set);
        }
    }
    return sets;
}

/// Windows gives some of its code pages signs of its own where the ISO sets have the C1 controls, such as the euro sign
/// at 0x80 of the Thai one.
bool IsInIsoSet(wchar_t character, char byte) {
    constexpr std::uint8_t FirstAfterControls = 0xA0;
    const auto value = static_cast<std::uint8_t>(byte);
    return value < HighBit || value >= FirstAfterControls || value == character;
}

/// The bytes of one character in a set; none when the set lacks it.
std::optional<std::string> EncodeCharacter(const CharacterSet& set, std::wstring_view character) {
    if (character.size() != 1) {
        return std::nullopt;  // no set with code extensions goes beyond the Basic Multilingual Plane
    }
    if (set.encodePair) {
        const std::optional<Position> position = set.encodePair(character[0]);
        if (!position || set.decodePair(position->row, position->cell) != character) {
            return std::nullopt;
        }
        const int first = set.element == CodeElement::G0 ? FirstG0Byte : FirstG1Byte;
        return std::string{static_cast<char>(first + position->row), static_cast<char>(first + position->cell)};
    }
    if (set.element == CodeElement::G0) {
        return std::nullopt;  // ASCII, or as good as ASCII, which the initial G0 set has
    }
    std::optional<std::string> byte = NarrowExactly(character, set.codePage);
    return byte && byte->size() == 1 && ((*byte)[0] & HighBit) != 0 && IsInIsoSet(character[0], (*byte)[0])
               ? byte
               : std::nullopt;
}

/// PS3.5 section 6.1.2.5.3, and the examples of its annexes H and I.
class CodeExtensionEncoder {
public:
    CodeExtensionEncoder(const CharacterSet& first, std::string_view specificCharacterSet, VR vr)
        : initialG0_(first.number == JisRomanSet.number ? &JisRomanSet : &DefaultSet),
          initialG1_(first.element == CodeElement::G1 ? &first : nullptr),
          sets_(ExtensionSets(specificCharacterSet)),
          resettingDelimiters_(Delimiters(vr)),
          g0_(initialG0_),
          g1_(initialG1_) {}

    std::optional<std::string> Encode(std::wstring_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t length = IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() ? 2 : 1;
            if (!Append(text.substr(at, length))) {
                return std::nullopt;
            }
            at += length;
        }
        EndRun(false);
        return std::move(bytes_);
    }

private:
    /// Readers differ on whether these bring back the first G1 set. The backslash ends a value for those that split
    /// values first.
    static constexpr std::string_view OtherDelimiters = "\t\f\\";

    bool Append(std::wstring_view character) {
        if (character[0] >= HighBit) {
            return AppendFromSets(character);
        }
        const auto ascii = static_cast<char>(character[0]);
        if (resettingDelimiters_.find(ascii) != resettingDelimiters_.npos) {
            EndRun(true);
        } else if (OtherDelimiters.find(ascii) != OtherDelimiters.npos) {
            EndRun(false);
        } else if (g0_->decodePair) {
            Designate(*initialG0_);
        }
        bytes_ += ascii;
        return true;
    }

    /// The sets designated now come first, so that an escape sequence comes only with a change of set.
    bool AppendFromSets(std::wstring_view character) {
        std::vector<const CharacterSet*> sets{g1_, g0_->decodePair ? g0_ : nullptr};
        sets.insert(sets.end(), sets_.begin(), sets_.end());
        for (const CharacterSet* set : sets) {
            if (const std::optional<std::string> bytes = set ? EncodeCharacter(*set, character) : std::nullopt) {
                if (set != (set->element == CodeElement::G0 ? g0_ : g1_)) {
                    Designate(*set);
                }
                bytes_ += *bytes;
                return true;
            }
        }
        return false;
    }

    void Designate(const CharacterSet& set) {
        bytes_ += Escape;
        bytes_ += set.escape;
        (set.element == CodeElement::G0 ? g0_ : g1_) = &set;
    }

    void EndRun(bool bringsBackG1) {
        if (g0_ != initialG0_) {
            Designate(*initialG0_);
        }
        g1_ = bringsBackG1 ? initialG1_ : nullptr;
    }

    const CharacterSet* const initialG0_;
    const CharacterSet* const initialG1_;
    const std::vector<const CharacterSet*> sets_;
    const std::string_view resettingDelimiters_;
    const CharacterSet* g0_;
    /// Null where no G1 set is known to be designated.
    const CharacterSet* g1_;
    std::string bytes_;
};

/// Windows gives GBK the euro sign as the one byte 0x80, which GBK itself, and so other readers, lack.
std::optional<std::string> EncodeGbk(std::wstring_view text) {
    std::string bytes;
    for (const wchar_t character : text) {
        const std::optional<std::string> code = NarrowExactly({&character, 1}, GbkCodePage);
        if (!code || (character >= HighBit && code->size() != 2)) {
            return std::nullopt;
        }
        bytes += *code;
    }
    return bytes;
}

/// Before the check that the bytes come back as the text.
std::optional<std::string> EncodeInSet(std::wstring_view text, VR vr, std::string_view specificCharacterSet) {
    if (!UsesSpecificCharacterSet(vr)) {
        return NarrowExactly(text);
    }
    const std::string term = FirstTerm(specificCharacterSet);
    if (term == "ISO IR 192") {
        return NarrowExactly(text, Utf8CodePage);
    }
    if (term == "GB18030") {
        return EncodeGB18030(text);
    }
    if (term == "GBK") {
        return EncodeGbk(text);
    }
    if (const CharacterSet* first = FindDefinedTerm(term, "ISO 2022 IR ")) {
        return CodeExtensionEncoder(*first, specificCharacterSet, vr).Encode(text);
    }
    const CharacterSet* set = FindDefinedTerm(term, "ISO IR ");
    if (!set || set->decodePair) {
        return NarrowExactly(text);
    }
    std::optional<std::string> bytes = NarrowExactly(text, set == &DefaultSet ? AsciiCodePage : set->codePage);
    // Shift JIS has more than JIS X 0201.
    const bool isOneByteEach = bytes && bytes->size() == text.size() && std::ranges::equal(text, *bytes, IsInIsoSet);
    return isOneByteEach ? bytes : std::nullopt;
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
    if (term == "GBK") {
        return Widen(bytes, GbkCodePage);
    }
    if (const CharacterSet* first = FindDefinedTerm(term, "ISO 2022 IR ")) {
        return DecodeWithCodeExtensions(bytes, *first, Delimiters(vr));
    }
    const CharacterSet* set = FindDefinedTerm(term, "ISO IR ");
    return Widen(bytes, set && !set->decodePair ? set->codePage : AnsiCodePage);
}

std::optional<std::string> CUnicode::EncodeValue(std::wstring_view text, VR vr, std::string_view specificCharacterSet) {
    std::optional<std::string> bytes = EncodeInSet(text, vr, specificCharacterSet);
    // Windows gives a few characters the bytes of others, such as a full-width form.
    return bytes && DecodeValue(*bytes, vr, specificCharacterSet) == text ? bytes : std::nullopt;
}

}  // namespace halvane
