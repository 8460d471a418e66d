/*
 * Checks the tables that turn stored pixel values into output levels. The fixture builds an image
 * description and a display state, has the lookup prepare its tables for a request and reads
 * entries back. Shown starts from a lookup that was reset, while ShownAgain keeps what was
 * prepared before, which tests whether a changed input leads to new tables. StandardWindow gives
 * the reference arithmetic for the window.
 */
#include "image/render/lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel/images.h"
#include "platform/safe_array.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using Words = std::vector<std::uint16_t>;

/// PS3.3 C.11.2.1.2, cut to a whole level.
int StandardWindow(double x, double centre, double width, double top) {
    // At a width of 1 both limits are centre - 0.5, so one of the two early returns is taken and
    // the division by width - 1 is not reached.
    if (x <= centre - 0.5 - (width - 1) / 2) {
        return 0;
    }
    if (x > centre - 0.5 + (width - 1) / 2) {
        return static_cast<int>(top);
    }
    return static_cast<int>((x - (centre - 0.5) + (width - 1) / 2) * top / (width - 1));
}

// The descriptor holds the number of entries, the first value mapped and the bits per entry. The
// VRs are set apart from the data because they decide whether the same bits are read as signed.
SmartPtr<CMessage> LUTItem(const Words& descriptor, const Words& data, VR descriptorVR = VR::US, VR dataVR = VR::OW) {
    SmartPtr<CMessage> item = Make<CMessage>();
    item->AddBinary<std::uint16_t>(tag::LUTDescriptor, descriptor);
    item->AddBinary<std::uint16_t>(tag::LUTData, data);
    item->GetAttribute(tag::LUTDescriptor)->SetVR(descriptorVR);
    item->GetAttribute(tag::LUTData)->SetVR(dataVR);
    return item;
}

CSimplePalettePtr Curve(const std::vector<long>& entries) {
    return CSimplePalettePtr::FromVariantArray(MakeArray<long>(entries), 0);
}

class Lookup : public testing::Test {
protected:
    Lookup() { SetBits(16, 15, false); }

    void SetBits(std::uint16_t stored, std::uint16_t highBit, bool isSigned) {
        image->AddUS(tag::BitsStored, stored);
        image->AddUS(tag::HighBit, highBit);
        image->AddUS(tag::PixelRepresentation, isSigned);
    }

    /// The green outputs for some stored values.
    std::vector<int> Shown(const std::vector<int>& values, const LookupRequest& request = {OutputFormat::Grey8}) {
        lookup.Reset();
        return ShownAgain(values, request);
    }

    std::vector<int> ShownAgain(std::vector<int> values, const LookupRequest& request) {
        lookup.Prepare({*image, state}, request);
        for (int& value : values) {
            // The table starts at request.first, and the cast wraps negative values: with a start
            // of 0, -5 reads entry 65531, its bit pattern in 16 bits.
            value = lookup.GetGreenTable()[static_cast<std::uint16_t>(value - request.first)];
        }
        return values;
    }

    std::vector<int> ColourOf(int value) const {
        return {lookup.GetRedTable()[value], lookup.GetGreenTable()[value], lookup.GetBlueTable()[value]};
    }

    SmartPtr<CMessage> SoftcopyWindow(int frame, int centre, int width) const {
        SmartPtr<CMessage> reference = Make<CMessage>();
        reference->AddString(tag::ReferencedSOPInstanceUID, image->GetString(tag::SOPInstanceUID));
        reference->AddInteger(tag::ReferencedFrameNumber, frame);
        SmartPtr<CMessage> item = Make<CMessage>();
        // Ties the window to one frame of this image, so other frames must not pick it up.
        item->SetSingleItemSequence(tag::ReferencedImageSequence, reference);
        item->AddInteger(tag::WindowCenter, centre);
        item->AddInteger(tag::WindowWidth, width);
        return item;
    }

    SmartPtr<CMessage> image = Described({.bitsAllocated = 16});
    DisplayState state;
    CLookup lookup;
};

TEST_F(Lookup, EveryBitPatternFollowsTheStandardsArithmetic) {
    const struct {
        std::uint16_t stored, highBit;
        bool isSigned;
        double slope, intercept;
        long level, width;
        int outputBits;
    } cases[] = {
        {12, 11, false, 1, -1024, 40, 400, 8}, {12, 11, true, 1, 0, -100, 3, 8},  {12, 15, false, 1, 0, 2048, 4096, 12},
        {10, 13, true, -2.5, 7, 0, 1000, 16},  {16, 15, true, 1, 0, 0, 65536, 8}, {16, 15, false, 0.5, 0, 700, 1, 8},
        {16, 15, false, 1, 0, 700, 0, 8},
    };
    for (const auto& c : cases) {
        SetBits(c.stored, c.highBit, c.isSigned);
        image->AddDouble(tag::RescaleSlope, c.slope);
        image->AddDouble(tag::RescaleIntercept, c.intercept);
        state.level = c.level;
        state.width = c.width;
        Shown({}, {.format = OutputFormat::Grey16, .outputBits = c.outputBits});
        for (int pattern = 0; pattern <= 0xFFFF; ++pattern) {
            // Takes the stored bits out of the word: with 10 stored and a high bit of 13, it
            // shifts by 4 and keeps the low 10. The loop also varies the bits outside, which must
            // not change the result.
            int value = (pattern >> (c.highBit + 1 - c.stored)) % (1 << c.stored);
            // A set top bit means a negative number in two's complement: of 12 bits, 4095 becomes
            // -1.
            value -= c.isSigned && value >= 1 << (c.stored - 1) ? 1 << c.stored : 0;
            ASSERT_EQ(lookup.GetGreenTable()[pattern], StandardWindow(c.slope * value + c.intercept, c.level,
                                                                      std::max(c.width, 1L), (1 << c.outputBits) - 1))
                << "pattern " << pattern << ", width " << c.width;
        }
    }
}

TEST_F(Lookup, TheDefaultWindowLeavesEightBitsAsTheyAre) {
    image = Described({.bitsAllocated = 8}, 1, "RGB");
    Shown({}, {.format = OutputFormat::Rgb, .last = 255});
    EXPECT_TRUE(lookup.IsIdentity());
    state.level = 127;
    Shown({}, {.format = OutputFormat::Rgb, .last = 255});
    EXPECT_FALSE(lookup.IsIdentity());
}

TEST_F(Lookup, Monochrome1AndANegativeWidthEachInvert) {
    image->AddString(tag::PhotometricInterpretation, "MONOCHROME1");
    EXPECT_THAT(Shown({0, 100, 255, 999}), ElementsAre(255, 155, 0, 0));
    // The two inversions cancel each other, so 0 maps to 0 again.
    state.width = -10;
    EXPECT_THAT(Shown({0, 255}), ElementsAre(0, 255));
}

TEST_F(Lookup, StagesCanBeLeftOut) {
    SetBits(12, 11, true);
    image->AddDouble(tag::RescaleIntercept, -1000);
    state.colourTable.green = Curve({0, 65535});
    // The intercept of -1000 is applied, but the colour curve is not.
    EXPECT_THAT(Shown({-5, 7}, {OutputFormat::Grey16, LookupStages::ModalityOnly}), ElementsAre(-1005, -993));
    EXPECT_THAT(ShownAgain({-5, 7}, {OutputFormat::Grey16, LookupStages::None}), ElementsAre(-5, 7));
    state.colourTable = {};
    // Without a window the range of signed 12 bit values is spread over the output, from -2048 at
    // 0 to 2047 at 255.
    EXPECT_THAT(Shown({-2048, 2047}, {.format = OutputFormat::Rgb, .stages = {.voi = false}, .first = -2048}),
                ElementsAre(0, 255));
    state.level = 0;
    // Raw values bypass the intercept: with the level at 0 and a width of 256, -28 comes out as
    // -28 + 128 = 100.
    EXPECT_THAT(Shown({-5000, -28, 5000}, {.format = OutputFormat::Grey8, .raw = true}), ElementsAre(0, 100, 255));
}

TEST_F(Lookup, TablesOfTheDataSetAreAppliedInTurn) {
    SetBits(16, 15, true);
    // On signed pixels a first value of 0xFFFF is -1, so -1, 0 and 1 become 10, 11 and 12, and
    // values beyond take the nearest end. The second table starts at 10 and so takes over there;
    // its outputs 1000 to 3000 are spread over 0 to 255.
    image->SetSingleItemSequence(tag::ModalityLUTSequence, LUTItem({3, 0xFFFF, 16}, {10, 11, 12}));
    image->SetSingleItemSequence(tag::VOILUTSequence, LUTItem({3, 10, 16}, {1000, 2000, 3000}));
    EXPECT_THAT(Shown({-9, -1, 0, 1, 9}), ElementsAre(0, 0, 127, 255, 255));
    image->SetSingleItemSequence(tag::PresentationLUTSequence, LUTItem({3, 0, 12}, {0, 819, 4095}));
    EXPECT_THAT(Shown({-1, 0, 1}), ElementsAre(0, 51, 255));
    state.voiLUT = state.presentationLUT = 0;
    EXPECT_THAT(Shown({-1, 0, 1}), ElementsAre(10, 11, 12));
}

TEST_F(Lookup, ItemsAreReadWithinTheirData) {
    const auto load = [this](const SmartPtr<CMessage>& item) {
        image->SetSingleItemSequence(tag::VOILUTSequence, item);
        return CSimplePalettePtr::LoadFromItem(*image, tag::VOILUTSequence, 1);
    };
    // Three entries of 8 bits fit into two words when packed, low byte first; two entries in two
    // words take one word each.
    EXPECT_THAT(load(LUTItem({3, 0, 8}, {0x0201, 0x0003})).GetTable(), ElementsAre(1, 2, 3));
    EXPECT_THAT(load(LUTItem({2, 0, 8}, {1, 2})).GetTable(), ElementsAre(1, 2));
    // A count of 0 means 65536 in DICOM, and is cut to the two entries that exist.
    EXPECT_THAT(load(LUTItem({0, 0, 16}, {1, 2})).GetTable(), ElementsAre(1, 2));
    EXPECT_THAT(load(LUTItem({2, 0, 16}, {0xFF9C, 50}, VR::US, VR::SS)).GetTable(), ElementsAre(-100, 50));
    EXPECT_EQ(load(LUTItem({2, 0x8000, 16}, {1, 2})).First(), 32768);
    EXPECT_EQ(load(LUTItem({2, 0x8000, 16}, {1, 2}, VR::SS)).First(), -32768);
    // A table with a single output value, or one without data, has nothing to map and counts as an
    // identity.
    EXPECT_TRUE(load(LUTItem({2, 0, 16}, {7, 7})).IsIdentity());
    EXPECT_TRUE(load(LUTItem({2, 0, 16}, {})).IsIdentity());
}

TEST_F(Lookup, APresentationStateOverridesTheImageFrameByFrame) {
    SetBits(12, 11, false);
    image->AddString(tag::PhotometricInterpretation, "MONOCHROME1");
    state.presentation = Make<CMessage>();
    state.presentation->AddDouble(tag::RescaleIntercept, -100);
    state.presentation->SetSequence(tag::SoftcopyVOILUTSequence,
                                    std::vector{SoftcopyWindow(1, 128, 256), SoftcopyWindow(2, 228, 256)});
    // The image's MONOCHROME1 no longer has a say. 250 - 100 = 150 lies in the first frame's
    // window of 0 to 255 and stays 150; the second window lies 100 higher and gives 50. Frame 3
    // has no window, so the whole 12 bit range is used.
    EXPECT_THAT(Shown({250}), ElementsAre(150));
    EXPECT_THAT(ShownAgain({250}, {.format = OutputFormat::Grey8, .frame = 2}), ElementsAre(50));
    EXPECT_THAT(ShownAgain({0, 2048, 4095}, {.format = OutputFormat::Grey8, .frame = 3}), ElementsAre(0, 127, 255));
    state.presentation->AddString(tag::PresentationLUTShape, "INVERSE");
    EXPECT_THAT(Shown({250}), ElementsAre(105));
}

TEST_F(Lookup, APaletteGivesThreeTablesOrTheirGrey) {
    image->AddString(tag::PhotometricInterpretation, "PALETTE COLOR");
    image->AddBinary<std::uint16_t>(tag::RedPaletteColorLookupTableData, Words{0, 0xFFFF});
    image->AddBinary<std::uint16_t>(tag::GreenPaletteColorLookupTableData, Words{0, 0x6464});
    Shown({}, {OutputFormat::Bgr});
    EXPECT_THAT(ColourOf(1), ElementsAre(255, 100, 0));
    Shown({});
    EXPECT_THAT(ColourOf(1), ElementsAre(139, 139, 139));
}

TEST_F(Lookup, ColourTableAndCalibrationComeLast) {
    // Red rises, green falls, and the single blue entry of 0x3333 gives 51 whatever the input.
    state.colourTable = {Curve({0, 65535}), Curve({65535, 0}), Curve({0x3333}), false};
    Shown({}, {OutputFormat::Rgb});
    EXPECT_THAT(ColourOf(0), ElementsAre(0, 255, 51));
    EXPECT_THAT(ColourOf(255), ElementsAre(255, 0, 51));

    CSimplePalettePtr calibration = Curve({0x0A0A, 0x1414});
    ShownAgain({}, {.format = OutputFormat::Rgb, .calibration = &calibration});
    EXPECT_THAT(ColourOf(255), ElementsAre(20, 10, 10));
    // The request points to the same object as before, but its content has changed, so comparing
    // addresses would keep the outdated tables.
    calibration = {};
    EXPECT_THAT(ShownAgain({0}, {.format = OutputFormat::Rgb, .calibration = &calibration}), ElementsAre(255));
}

TEST_F(Lookup, PaletteOutputHoldsTheDevicesIndices) {
    const struct : DevicePalette {
        std::uint8_t NearestPaletteIndex(COLORREF) const override { return 0; }
        std::uint8_t IndexOfGrey(std::uint8_t grey) const override { return 10 + grey / 2; }
    } palette{};
    // 999 is cut to the top grey of 255, whose index is 10 + 127 = 137.
    EXPECT_THAT(Shown({0, 100, 999}, {.format = OutputFormat::PaletteIndex, .palette = &palette}),
                ElementsAre(10, 60, 137));
}

TEST_F(Lookup, ImpossibleRequestsAreRefused) {
    EXPECT_EQ(ErrorOf([&] {
                  Shown({}, {OutputFormat::PaletteIndex, LookupStages::None});
              }),
              Error::NonPaletteIntoPalette);
    // The range holds 2 to the power of 32 values, a count that overflows 32 bits.
    EXPECT_EQ(ErrorOf([&] { Shown({}, {.format = OutputFormat::Rgb, .first = INT_MIN, .last = INT_MAX}); }),
              Error::SubscriptOutOfRange);
}

}  // namespace
}  // namespace halvane::test
