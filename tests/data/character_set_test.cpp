#include "data/character_set.h"

#include <gmock/gmock.h>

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
        EXPECT_EQ(CUnicode::DecodeValue(c.bytes, c.vr, c.specificCharacterSet), c.text)
            << c.specificCharacterSet << ": " << testing::PrintToString(c.bytes);
    }
}

TEST(CharacterSet, TheFirstTermChoosesTheSetForTheTextVRs) {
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
    ExpectDecoded({
        {LatinAndGreek, VR::PN, "\033-F\xE1^\xE1\033-F=\xE1", L"α^á=á"},
        {LatinAndGreek, VR::LT, "\033-F\xE1^\xE1\r\n\xE1", L"α^α\r\ná"},
        {"\\ISO 2022 IR 87", VR::PN, "\033$B=U$^^!\033(B^A", L"春ま沺^A"},
        {"ISO 2022 IR 87", VR::PN, "\033$B=U\033(B", L"春"},
        {"ISO 2022 IR 87", VR::PN, "\033$B;3=\033$B$d", L"山=や"},
    });
}

TEST(CharacterSet, DamagedTextLosesNothingAroundTheDamage) {
    ExpectDecoded({
        {"\\ISO 2022 IR 87", VR::LO, "a\033(Zb\033$", L"a\033(Zb\033$"},
        {"\\ISO 2022 IR 87", VR::LO, "\033$B;3 ED;", L"山 田;"},
        {"\\ISO 2022 IR 149", VR::PN, "\033$)C\xC8^\033$)C\xC8\xAB\xC8", L"\uFFFD^홍\uFFFD"},
        {"GB18030", VR::PN, "\xFF\x81 \x84\x31\xA5\x30\xE3\x32\x9A\x36\x81\x30", L"\uFFFD\uFFFD \uFFFD\uFFFD\uFFFD0"},
    });
}

}  // namespace
}  // namespace halvane::test
