/*
 * Checks which of an image's spacings GetMeasureSpacing chooses for an area, and in what units.
 * Spacing turns the answer into one line of text, with a question mark where the spacing is not
 * physical.
 */
#include "image/measure_spacing.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/format.h"

namespace halvane::test {
namespace {

std::string Spacing(const CMessage& image, const Rect& area = {}) {
    const MeasureSpacing spacing = GetMeasureSpacing(image, area);
    return Format("%g x %g %s%s", spacing.x, spacing.y, spacing.units, spacing.physical ? "" : "?");
}

TEST(MeasureSpacing, ComesFromTheSpacingNearestThePatient) {
    const SmartPtr<CMessage> image = Make<CMessage>();
    image->AddEmpty(tag::PixelSpacing);
    EXPECT_EQ(Spacing(*image), "1 x 1 Pixels?");
    // A zero second value takes the first one, so both directions get 0.5.
    image->AddString(tag::ImagePlanePixelSpacing, "0.5\\0");
    EXPECT_EQ(Spacing(*image), "0.5 x 0.5 mm at Imaging Plane");
    // The value for y is stored first, so the two change places in the result. Each spacing added
    // from here on outranks those before it, which is why they are added in this order.
    image->AddString(tag::ImagerPixelSpacing, "0.2\\0.4");
    EXPECT_EQ(Spacing(*image), "0.4 x 0.2 mm at Imager");
    image->AddString(tag::PixelSpacing, "3\\2");
    EXPECT_EQ(Spacing(*image), "2 x 3 mm");
}

TEST(MeasureSpacing, AnUltrasoundRegionDecidesForWhatLiesWhollyWithinIt) {
    const SmartPtr<CMessage> region = Make<CMessage>();
    region->AddUL(tag::RegionLocationMaxX1, 100);
    region->AddUL(tag::RegionLocationMaxY1, 50);
    region->AddUS(tag::PhysicalUnitsXDirection, 3);
    region->AddUS(tag::PhysicalUnitsYDirection, 3);
    region->AddBinary<double>(tag::PhysicalDeltaX, std::array{0.01});
    region->AddBinary<double>(tag::PhysicalDeltaY, std::array{0.02});
    const SmartPtr<CMessage> image = Make<CMessage>();
    image->SetSingleItemSequence(tag::SequenceOfUltrasoundRegions, region);

    // The corners may come in either order. A delta of 0.01 cm becomes 0.1 mm; in the next case a
    // bottom of 50 already lies outside the region.
    EXPECT_EQ(Spacing(*image, {99, 49, 0, 0}), "0.1 x 0.2 mm");
    EXPECT_EQ(Spacing(*image, {0, 0, 99, 50}), "1 x 1 Pixels?");
    region->AddUS(tag::PhysicalUnitsXDirection, 4);  // seconds
    EXPECT_EQ(Spacing(*image, {0, 0, 9, 9}), "0 x 0 ?");
}

}  // namespace
}  // namespace halvane::test
