/*
 * Checks the conversion between the bytes of a DICOM text value and Unicode, as steered by the VR
 * and the Specific Character Set. The tests are tables: ExpectDecoded goes from bytes to text, and
 * ExpectEncoded goes from text to bytes and back again. The cases cover the choice of set by the
 * first term, switching by escape sequences, the delimiters that undo a switch, damaged input, and
 * text that a set can't hold.
 */
#include "data/character_set.h"

#include <gmock/gmock.h>

#include <optional>

#include "platform/text.h"

namespace halvane::test {
namespace {

struct Case {
    const char* specificCharacterSet;
    VR vr;
    std::string_view bytes;
    std::wstring_view text;
};

void ExpectDecoded(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // The bytes are printed in escaped form, since many of them are not valid text for a
        // console.
        EXPECT_EQ(CUnicode::DecodeValue(c.bytes, c.vr, c.specificCharacterSet), c.text)
            << c.specificCharacterSet << ": " << testing::PrintToString(c.bytes);
    }
}

TEST(CharacterSet, TheFirstTermChoosesTheSetForTheTextVRs) {
    // With no set named, 0x80 still reads as the euro sign. The last three rows fall back to
    // Widen: terms are matched with their case, "ISO_IR 149" is not a term that is known, and a CS
    // value doesn't depend on the character set.
    ExpectDecoded({
        {"", VR::LO, "\x80\xE9", L"€é"},
        {"ISO_IR 144", VR::SH, "\xBB", L"Л"},
        {"ISO IR 144", VR::UT, "\xBB", L"Л"},
        {"ISO_IR 192", VR::UC, "\xD0\x9B", L"Л"},
        {"ISO 2022 IR 127 \\ISO 2022 IR 144", VR::ST, "\xC8", L"\u0628"},
        {"ISO 2022 IR 149", VR::PN, "\xC8\xAB", L"홍"},
        {"ISO 2022 IR 87", VR::PN, "Yamada=\033$B;3ED\033(B", L"Yamada=山田"},
        {"iso_ir 144", VR::LO, "\xBB", Widen("\xBB")},
        {"ISO_IR 149", VR::LO, "\xBB", Widen("\xBB")},
        {"ISO_IR 144", VR::CS, "\xBB", Widen("\xBB")},
    });
}

TEST(CharacterSet, DelimitersBringBackTheFirstSetUnlessTheyAreHalfACharacter) {
    constexpr char LatinAndGreek[] = "ISO 2022 IR 100\\ISO 2022 IR 126";
    // Byte 0xE1 is á in the first set and α in the Greek one, so it shows which is active. In a PN
    // both ^ and = bring back the first set, while in an LT ^ is ordinary text and the line end
    // does it. In the third row ^ occurs inside two-byte characters, as in "$^" and "^!", and must
    // not be taken for a delimiter.
    ExpectDecoded({
        {LatinAndGreek, VR::PN, "\033-F\xE1^\xE1\033-F=\xE1", L"α^á=á"},
        {LatinAndGreek, VR::LT, "\033-F\xE1^\xE1\r\n\xE1", L"α^α\r\ná"},
        {"\\ISO 2022 IR 87", VR::PN, "\033$B=U$^^!\033(B^A", L"春ま沺^A"},
        {"ISO 2022 IR 87", VR::PN, "\033$B=U\033(B", L"春"},
        {"ISO 2022 IR 87", VR::PN, "\033$B;3=\033$B$d", L"山=や"},
    });
}

TEST(CharacterSet, DamagedTextLosesNothingAroundTheDamage) {
    // An escape sequence that is unknown or cut short stays in the text as it is. A lead byte
    // without its partner becomes U+FFFD, and the delimiter or space after it is kept, so the
    // following text is still read correctly.
    ExpectDecoded({
        {"\\ISO 2022 IR 87", VR::LO, "a\033(Zb\033$", L"a\033(Zb\033$"},
        {"\\ISO 2022 IR 87", VR::LO, "\033$B;3 ED;", L"山 田;"},
        {"\\ISO 2022 IR 149", VR::PN, "\033$)C\xC8^\033$)C\xC8\xAB\xC8", L"\uFFFD^홍\uFFFD"},
        {"GB18030", VR::PN, "\xFF\x81 \x84\x31\xA5\x30\xE3\x32\x9A\x36\x81\x30", L"\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD0"},
    });
}

struct EncodingCase {
    const char* specificCharacterSet;
    VR vr;
    std::wstring_view text;
    // Has no value when the text can't be written in the sets named, which differs from an empty
    // string.
    std::optional<std::string_view> bytes;
};

void ExpectEncoded(std::initializer_list<EncodingCase> cases) {
    for (const EncodingCase& c : cases) {
        const std::optional<std::string> bytes = CUnicode::EncodeValue(c.text, c.vr, c.specificCharacterSet);
        EXPECT_EQ(bytes, c.bytes) << c.specificCharacterSet << ": " << Narrow(c.text, CP_UTF8);
        // Bytes that were produced must also decode to the original text, so each successful row
        // tests both directions.
        if (bytes) {
            EXPECT_EQ(CUnicode::DecodeValue(*bytes, c.vr, c.specificCharacterSet), c.text);
        }
    }
}

TEST(CharacterSet, TextIsEncodedInTheSetWithoutCodeExtensionsThatTheFirstTermNames) {
    // A character outside the set makes the whole value fail and is never replaced: the euro sign
    // in ISO_IR 100 and in GBK, ü with no set named, and the lone surrogate 0xD800 even in UTF-8.
    // GB18030 holds every code point, so À takes four bytes there, € two, and U+20000, a surrogate
    // pair in the text, four.
    ExpectEncoded({
        {"ISO_IR 192", VR::PN, L"Müller^José", "M\xC3\xBCller^Jos\xC3\xA9"},
        {"ISO_IR 192", VR::PN, L"Łódź^Anna", "\xC5\x81\xC3\xB3\x64\xC5\xBA^Anna"},
        {"ISO_IR 192", VR::LO, L"a\xD800", std::nullopt},
        {"ISO_IR 100", VR::PN, L"Müller^Zoë", "M\xFCller^Zo\xEB"},
        {"ISO_IR 100", VR::PN, L"Euro€^Šárka", std::nullopt},
        {"ISO_IR 144", VR::PN, L"Иванов^Пётр", "\xB8\xD2\xD0\xDD\xDE\xD2^\xBF\xF1\xE2\xE0"},
        {"ISO_IR 126", VR::LO, L"Παπαδόπουλος", "\xD0\xE1\xF0\xE1\xE4\xFC\xF0\xEF\xF5\xEB\xEF\xF2"},
        {"ISO_IR 13", VR::SH, L"ﾔﾏﾀﾞ", "\xD4\xCF\xC0\xDE"},
        {"ISO_IR 13", VR::SH, L"山", std::nullopt},
        {"ISO_IR 166", VR::LO, L"กข", "\xA1\xA2"},
        {"ISO_IR 166", VR::LO, L"€", std::nullopt},
        {"GB18030", VR::PN, L"王^小东", "\xCD\xF5^\xD0\xA1\xB6\xAB"},
        {"GB18030", VR::LO, L"À€\xD840\xDC00", "\x81\x30\x86\x38\xA2\xE3\x95\x32\x82\x36"},
        {"GBK", VR::PN, L"王^小东", "\xCD\xF5^\xD0\xA1\xB6\xAB"},
        {"GBK", VR::LO, L"€", std::nullopt},
        {"ISO_IR 100", VR::UI, L"1.2", "1.2"},
        {"", VR::LO, L"Müller", std::nullopt},
    });
}

// The names are those of PS3.5 annexes H and I.
TEST(CharacterSet, TextIsEncodedWithTheEscapeSequencesOfTheSetsNamed) {
    constexpr char LatinAndGreek[] = "ISO 2022 IR 100\\ISO 2022 IR 126";
    // Two-byte Japanese text must return to the first set before a delimiter, space or line end
    // and at the end, with ESC ( B, or with ESC ( J where the first term is ISO 2022 IR 13. The
    // Korean set lies in the upper half, so it needs no way back, but its escape is repeated after
    // each delimiter. In the LT row ^ is no delimiter, so α follows it without a second escape.
    ExpectEncoded({
        {"\\ISO 2022 IR 87", VR::PN, L"Yamada^Tarou=山田^太郎=やまだ^たろう",
         "Yamada^Tarou=\033$B;3ED\033(B^\033$BB@O:\033(B=\033$B$d$^$@\033(B^\033$B$?$m$&\033(B"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", VR::PN, L"ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎",
         "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3=\033$B;3ED\033(J^\033$BB@O:\033(J"},
        {"\\ISO 2022 IR 149", VR::PN, L"Hong^Gildong=洪^吉洞=홍^길동",
         "Hong^Gildong=\033$)C\xFB\xF3^\033$)C\xD1\xCE\xD4\xD7=\033$)C\xC8\xAB^\033$)C\xB1\xE6\xB5\xBF"},
        {"\\ISO 2022 IR 87", VR::LO, L"山 田\\山\r\n田",
         "\033$B;3\033(B \033$BED\033(B\\\033$B;3\033(B\r\n\033$BED\033(B"},
        {"\\ISO 2022 IR 87\\ISO 2022 IR 159", VR::LO, L"山丂", "\033$B;3\033$(D0!\033(B"},
        {LatinAndGreek, VR::LO, L"á α á", "\xE1 \033-F\xE1 \033-A\xE1"},
        {LatinAndGreek, VR::LO, L"α\\á", "\033-F\xE1\\\033-A\xE1"},
        {LatinAndGreek, VR::LT, L"α^α", "\033-F\xE1^\xE1"},
        {LatinAndGreek, VR::LO, L"Ж", std::nullopt},
        {"\\ISO 2022 IR 166", VR::LO, L"ก€", std::nullopt},
        {"\\ISO 2022 IR 87", VR::LO, L"①", std::nullopt},
        {"\\ISO 2022 IR 87", VR::LO, L"ﾔ", std::nullopt},
    });
}

}  // namespace
}  // namespace halvane::test
