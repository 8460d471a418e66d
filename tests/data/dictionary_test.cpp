#include "data/dictionary.h"

#include <gmock/gmock.h>

#include <thread>

#include "platform/format.h"
#include "support/host.h"

namespace halvane::test {
namespace {

std::string Describe(Tag tag) {
    return Format("%s %s %s", VRText(CDataDict::GetVR(tag)), CDataDict::GetVM(tag), CDataDict::GetDescription(tag));
}

TEST(Dictionary, DescribesStandardRepeatingPrivateAndUnknownTags) {
    const std::pair<Tag, const char*> cases[] = {
        {{0x0000, 0x0000}, "UL 1 Group Length"},
        {{0x0028, 0x0000}, "UL 1 Group Length"},
        {{0x0000, 0x0800}, "US 1 Data Set Type"},
        {{0x0000, 0x5130}, "LO 1 Text Format ID"},
        {{0x0020, 0x0037}, "DS 6 Image Orientation (Patient)"},
        {{0x0028, 0x0121}, "Z2 1 Pixel Padding Range Limit"},
        {{0x0028, 0x1201}, "Z3 1-n Red Palette Color Lookup Table Data"},
        {{0x7FE0, 0x0010}, "PD 1 Pixel Data"},
        {{0xFFFE, 0xE0DD}, "NO 1 Sequence Delimitation Item"},
        {{0x6E15, 0x7A14}, "LT 1 Label Tag"},
        {{0x5002, 0x0106}, "SH 1-n Curve Range"},
        {{0x601E, 0x3000}, "Z5 1 Overlay Data"},
        {{0x6020, 0x0010}, "UN 1-n Unknown Element (6020,  10)"},
        {{0x6001, 0x000F}, "UN 1-n Unknown Element (6001,   F)"},
        {{0x6001, 0x0010}, "LO 1 Private Creator"},
        {{0x6001, 0x00FF}, "LO 1 Private Creator"},
        {{0x6001, 0x0100}, "UN 1-n Unknown Element (6001, 100)"},
    };
    for (const auto& [tag, description] : cases) {
        EXPECT_EQ(Describe(tag), description);
    }
}

TEST(Dictionary, TheNewestRowOfATagIsTheOneFoundAndListed) {
    constexpr Tag BuiltIn{0x4008, 0x0300};
    constexpr Tag Private{0x0777, 0x1001};
    CDataDict::AddEntry(Private, VR::US, "1", "First");
    const std::string_view firstVM = CDataDict::GetVM(Private);
    CDataDict::AddEntry(Private, VR::FD, "2-n", "Second");
    CDataDict::AddEntry(BuiltIn, VR::UT, "1", "Replaced");

    EXPECT_EQ(Describe(Private), "FD 2-n Second");
    EXPECT_EQ(Describe(BuiltIn), "UT 1 Replaced");
    EXPECT_EQ(firstVM, "1");

    const std::vector<CDictItem> entries = CDataDict::Entries();
    EXPECT_EQ(std::ranges::adjacent_find(entries, std::greater_equal{}, &CDictItem::tag), entries.end());
    EXPECT_EQ(std::ranges::count(entries, Private, &CDictItem::tag), 1);
    for (const CDictItem& entry : entries) {
        ASSERT_EQ(CDataDict::GetDescription(entry.tag), entry.name);
    }
}

TEST(Dictionary, RowsCanBeFoundWhileAnotherThreadAddsThem) {
    constexpr std::uint16_t Group = 0x0779;
    constexpr std::uint16_t First = 0x1000;
    constexpr std::uint16_t End = 0x2000;
    const std::jthread adder([] {
        for (std::uint16_t element = First; element < End; ++element) {
            CDataDict::AddEntry({Group, element}, VR::US, "1", std::to_string(element));
        }
    });
    for (std::uint16_t element = First; element < End; ++element) {
        while (!CDataDict::Find({Group, element})) {
            std::this_thread::yield();
        }
        ASSERT_EQ(CDataDict::GetDescription({Group, element}), std::to_string(element));
    }
}

TEST(Dictionary, AHostsEntryGivesItsAttributesTheirVRAndDescription) {
    Create("DicomGlobal").Call("AddDictionaryElement", 0x0777, 0x1002, "US", "1", "Coil Count");
    const Value attributes = Create("DicomDataSet").Get("Attributes");
    attributes.Call("Add", 0x0777, 0x1002, "12");

    const Value attribute = attributes.Get("Item", 0x0777, 0x1002);
    EXPECT_EQ(attribute.Get("VR").Text(), "US");
    EXPECT_EQ(attribute.Get("Description").Text(), "Coil Count");
    EXPECT_EQ(attribute.Get("Value").Long(), 12);
}

}  // namespace
}  // namespace halvane::test
