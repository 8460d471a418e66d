#include "data/message.h"

#include <gmock/gmock.h>

#include "data/dicom_data_sets.h"
#include "pixel/pixel_data.h"
#include "support/host.h"
#include "support/log_listener.h"

namespace halvane::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;

SmartPtr<CDataElement> Text(Tag tag, std::string text) {
    return Make<CDataElement>(tag, VR::LO, std::move(text));
}

std::vector<std::string> TextsOf(const CMessage& message) {
    std::vector<std::string> texts;
    for (const SmartPtr<CDataElement>& element : message.Snapshot()) {
        texts.emplace_back(element->GetString());
    }
    return texts;
}

TEST(DataElement, OddValuesArePaddedAndTextComesWithoutPadding) {
    EXPECT_THAT(Make<CDataElement>(tag::SOPClassUID, VR::UI, "1.2")->GetData(), ElementsAre('1', '.', '2', 0));
    EXPECT_THAT(Text(tag::PatientID, "1.2")->GetData(), ElementsAre('1', '.', '2', ' '));
    EXPECT_THAT(Text(tag::PatientID, "AB")->GetData(), ElementsAre('A', 'B'));

    // PS3.5 6.2: text is padded with a space, UI and binary values with NUL. A VR that nobody knows holds bytes.
    const struct {
        VR vr;
        char pad;
    } cases[] = {
        {VR::AE, ' '}, {VR::CS, ' '}, {VR::DA, ' '}, {VR::DS, ' '}, {VR::LO, ' '},       {VR::LT, ' '},
        {VR::PN, ' '}, {VR::SH, ' '}, {VR::TM, ' '}, {VR::UC, ' '}, {VR::UR, ' '},       {VR::UT, ' '},
        {VR::UI, 0},   {VR::OB, 0},   {VR::OW, 0},   {VR::OF, 0},   {VR::OD, 0},         {VR::OL, 0},
        {VR::OV, 0},   {VR::UN, 0},   {VR::PD, 0},   {VR::Z3, 0},   {VR::Questioned, 0}, {VRFromText("XY"), 0},
    };
    for (const auto& [vr, pad] : cases) {
        EXPECT_THAT(Make<CDataElement>(Tag{9, 0x1001}, vr, "OB\1")->GetData(), ElementsAre('O', 'B', 1, pad))
            << VRText(vr);
    }

    EXPECT_EQ(Text(tag::PatientID, " A B \0\0"s)->GetString(), "A B");
    EXPECT_EQ(Text(tag::PatientID, "\0 "s)->GetVM(), 0);
}

TEST(DataElement, ValuesAreSplitAtBackslashesAndEmptyOnesCount) {
    const SmartPtr<CDataElement> element = Text(tag::ImageType, R"(A\ +34.5\\-1e2)");
    EXPECT_EQ(element->GetVM(), 4);
    for (int index = 0; const char* value : {"A", "A", " +34.5", "", "-1e2", ""}) {
        EXPECT_EQ(element->GetValueString(index++), value);
    }
    EXPECT_EQ(element->GetValueInt(1), 0);
    EXPECT_EQ(element->GetValueInt(2), 34);
    EXPECT_EQ(element->GetValueDouble(4), -100);
}

TEST(DataElement, TheEffectiveVRFollowsTheDataSetAndTheLength) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    const auto effective = [&](Tag tag, std::size_t length = 2) {
        return VRText(Make<CDataElement>(tag, VR::Unassigned, std::string(length, 0))->GetEffectiveVR(*message));
    };
    EXPECT_EQ(effective(tag::PixelData), "OB");
    EXPECT_EQ(effective(tag::PixelPaddingValue), "US");
    EXPECT_EQ(effective(tag::OverlayData.InGroup(0x601E)), "OW");
    EXPECT_EQ(effective(tag::RedPaletteColorLookupTableData, 0xFFFE), "US");
    EXPECT_EQ(effective(tag::RedPaletteColorLookupTableData, 0x10000), "OW");

    message->AddUS(tag::BitsAllocated, 16);
    message->AddUS(tag::PixelRepresentation, 1);
    EXPECT_EQ(effective(tag::PixelData), "OW");
    EXPECT_EQ(effective(tag::PixelPaddingValue), "SS");
}

TEST(Message, KeepsTheLatestElementOfEachTagInTagOrder) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    message->SetAttribute(Text({0xFFFA, 1}, "last"));
    message->SetAttribute(Text({8, 0x9000}, "old"));
    message->SetAttribute(Text({8, 0x9000}, "second"));
    message->SetAttribute(Text({9, 1}, "old"));
    message->SetAttributes({Text({9, 1}, "older"), Text({8, 1}, "first"), Text({9, 1}, "third")});
    EXPECT_THAT(TextsOf(*message), ElementsAre("first", "second", "third", "last"));

    message->RemoveAttribute({8, 2});
    message->RemoveAttribute({8, 0x9000});
    EXPECT_THAT(TextsOf(*message), ElementsAre("first", "third", "last"));
    EXPECT_EQ(message->GetNextElement({8, 0x9000})->GetString(), "third");
    EXPECT_FALSE(message->GetNextElement({0xFFFA, 1}));
    EXPECT_FALSE(message->GetElementAt(3));
}

TEST(Message, AnAbsentAttributeIsNotAnEmptyOne) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    EXPECT_FALSE(message->Has(tag::CommandGroupLength));
    EXPECT_EQ(message->GetUS(tag::Rows, 7), 7);
    EXPECT_EQ(ErrorOf([&] { message->GetRequiredAttribute(tag::Rows); }), Error::ElementAbsent);
    EXPECT_EQ(ErrorOf([&] { message->GetFrame(1); }), Error::NoDataToFind);

    message->AddEmpty(tag::Rows);
    EXPECT_EQ(message->GetUS(tag::Rows, 7), 0);
    EXPECT_TRUE(message->GetRequiredAttribute(tag::Rows)->IsEmpty());
}

TEST(Message, ACopyWithoutPixelDataSharesTheOtherElements) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    message->AddUL(tag::RegionLocationMinX0, 0x80000001);
    message->AddEmpty(tag::PixelData);

    const SmartPtr<CMessage> copy = message->CopyWithoutPixelData();
    EXPECT_THAT(copy->Snapshot(), ElementsAre(message->GetElementAt(0)));
    EXPECT_EQ(copy->GetUL(tag::RegionLocationMinX0), 0x80000001);
    EXPECT_TRUE(message->Has(tag::PixelData));
}

TEST(Message, SequenceItemsCountFromOne) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    const std::vector items{Make<CMessage>(), Make<CMessage>()};
    message->SetSequence(tag::ContentSequence, items);
    message->AddEmpty(tag::IconImageSequence);

    EXPECT_EQ(message->GetSequenceItems(tag::ContentSequence), items);
    EXPECT_EQ(message->GetSequenceItem(tag::ContentSequence, 2), items[1]);
    EXPECT_FALSE(message->GetSequenceItem(tag::ContentSequence, 0));
    EXPECT_FALSE(message->GetSequenceItem(tag::ContentSequence, 3));
    EXPECT_FALSE(message->GetSequenceItem(tag::IconImageSequence));
}

TEST(Message, DefaultsStandInForMissingOrSenselessPixelAttributes) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    EXPECT_EQ(message->GetBitsAllocated(), 8);
    message->AddUS(tag::BitsStored, 12);
    EXPECT_EQ(message->GetBitsAllocated(), 16);

    for (const auto& [text, frames] : {std::pair{"", 1}, {"-3", 1}, {"1A", 1}, {" 70000", 70000}}) {
        message->AddString(tag::NumberOfFrames, text);
        EXPECT_EQ(message->GetNumberOfFrames(), frames) << text;
    }

    message->AddUS(tag::PlanarConfiguration, 1);
    EXPECT_FALSE(message->IsPlanar());
    message->AddUS(tag::SamplesPerPixel, 0x13);
    EXPECT_EQ(message->GetSamplesPerPixel(), 3);
    EXPECT_TRUE(message->IsPlanar());
}

TEST(Message, ColourImagesHaveThreeSamplesWhateverTheySay) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    message->AddUS(tag::SamplesPerPixel, 1);
    LogListener log(LogLevel::Warnings);
    for (const char* photometric : {"RGB", "ybr_full"}) {
        message->AddString(tag::PhotometricInterpretation, photometric);
        EXPECT_EQ(message->GetSamplesPerPixel(), 3);
        EXPECT_THAT(log.Lines(), ElementsAre(testing::HasSubstr("Samples per pixel is wrong (1) - 3 assumed")));
    }
}

TEST(Message, OnlyMonochromeImagesAreRescaledAndNeverByZero) {
    const SmartPtr<CMessage> message = Make<CMessage>();
    message->AddDouble(tag::RescaleSlope, 2.5);
    message->AddInteger(tag::RescaleIntercept, -1024);
    EXPECT_EQ(message->GetRescale(), (Rescale{2.5, -1024}));

    for (const char* slope : {"0", "", "NaN"}) {
        message->AddString(tag::RescaleSlope, slope);
        EXPECT_EQ(message->GetRescale(), (Rescale{1, -1024})) << slope;
    }

    message->AddString(tag::PhotometricInterpretation, "PALETTE COLOR");
    EXPECT_EQ(message->GetRescale(), Rescale{});
}

}  // namespace
}  // namespace halvane::test
