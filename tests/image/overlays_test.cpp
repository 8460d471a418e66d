/*
 * Paints overlays on small images and compares the rendered pixels, covering visibility, ink, data
 * that end early, embedded bits and presentation states. AddOverlay stores the overlay bits under
 * a group, and an entry of the image state or an activation layer in a presentation state then
 * decides whether they are painted.
 */
#include <gmock/gmock.h>

#include "image/stage_image.h"

namespace halvane::test {
namespace {

// The lowest bit is the first pixel, and the bits run on row by row.
void AddOverlay(CMessage& message, std::uint16_t group, std::uint16_t bits) {
    message.AddUS(tag::OverlayData.InGroup(group), bits);
}

SmartPtr<CMessage> Layer(const char* name, int order, std::uint16_t grey) {
    SmartPtr<CMessage> item = Make<CMessage>();
    item->AddString(tag::GraphicLayer, name);
    item->AddInteger(tag::GraphicLayerOrder, order);
    item->AddUS(tag::GraphicLayerRecommendedDisplayGrayscaleValue, grey);
    return item;
}

TEST(Overlays, AVisibleOverlayFollowsTheImage) {
    StageImage image({.columns = 2, .rows = 2}, {1, 2, 3, 4});
    AddOverlay(*image.message, 0x6002, 0b0001);
    EXPECT_EQ(image.Rendered({0, 0, 2, 2}), (Numbers{1, 2, 3, 4}));

    // Index 1 is group 0x6002, as the groups go up in twos from 0x6000.
    image.state.overlays[1].visible = true;
    EXPECT_EQ(image.Rendered({0, 0, 2, 2}), (Numbers{255, 2, 3, 4}));
    image.state.flipState = DicomImageFlipState::Horizontal;
    EXPECT_EQ(image.Rendered({0, 1, 4, 3}, OutputFormat::Grey8, {2, 2}), (Numbers{2, 2, 255, 255, 4, 4, 3, 3}));
}

TEST(Overlays, TheInkSuitsTheOutputFormat) {
    StageImage image({.columns = 2, .rows = 2}, {1, 2, 3, 4});
    AddOverlay(*image.message, 0x6000, 0b1111);
    image.state.overlays[0] = {true, {RGB(200, 100, 50)}};
    const Rect pixel{0, 0, 1, 1};
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Rgb), (Numbers{200, 100, 50}));
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Bgr), (Numbers{50, 100, 200}));
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Bgr, {0.5, 0.5}), (Numbers{50, 100, 200}));
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Grey8), Numbers{127});
    // Grey 127 is 0x7F; its byte is repeated to fill 16 bits, and 12 bits keep the upper part,
    // 0x7F7.
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Grey16, {}, 16), Numbers{0x7F7F});
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Grey16, {}, 12), Numbers{0x7F7});
    EXPECT_EQ(image.Rendered(pixel, OutputFormat::Stored), Numbers{1});
}

TEST(Overlays, DataThatEndEarlyPaintNoFurther) {
    StageImage image({.columns = 100, .rows = 100}, Numbers(10000, 7));
    // Only 16 bits stand for 10000 pixels, so painting must stop after 16 and not read past the
    // data.
    AddOverlay(*image.message, 0x6000, 0xFFFF);
    image.state.overlays[0].visible = true;
    const Numbers shown = image.Rendered({0, 0, 100, 100});
    EXPECT_EQ(std::ranges::count(shown, 255), 16);
}

TEST(Overlays, AnEmbeddedOverlayComesFromTheFrameShown) {
    StageImage image({.columns = 2, .rows = 1, .bitsAllocated = 16}, {0x8001, 2, 3, 0x8004});
    image.SetBitsStored(12);
    // With no overlay data of its own, the overlay is bit 15 of the pixels, above the 12 stored
    // bits. In frame 2 it marks the second pixel; frame 1 would mark the first.
    image.message->AddUS(tag::OverlayBitPosition, 15);
    image.state.overlays[0].visible = true;
    image.state.frame = 2;
    EXPECT_EQ(image.Rendered({0, 0, 2, 1}, OutputFormat::Grey16, {}, 12), (Numbers{3, 4095}));

    // A 16-bit pixel has no bit 31, so nothing is painted and 0x8004 shows as its stored 4.
    image.message->AddUS(tag::OverlayBitPosition, 31);
    EXPECT_EQ(image.Rendered({0, 0, 2, 1}, OutputFormat::Grey16, {}, 12), (Numbers{3, 4}));
}

TEST(Overlays, APresentationStatePaintsItsShutterAndThenItsLayersInOrder) {
    StageImage image({.columns = 6, .rows = 1}, Numbers(6, 7));
    AddOverlay(*image.message, 0x6000, 0b000001);
    AddOverlay(*image.message, 0x6002, 0b000011);
    AddOverlay(*image.message, 0x6004, 0b111111);
    AddOverlay(*image.message, 0x6008, 0b111111);
    // Once there is a presentation state this no longer counts: group 0x6008 has no activation
    // layer there, and the last two pixels stay 7.
    image.state.overlays[4].visible = true;

    CMessage& presentation = *(image.state.presentation = Make<CMessage>());
    // This takes the place of the image's own group 0x6004, which would have covered all six
    // pixels.
    AddOverlay(presentation, 0x6004, 0b000111);
    AddOverlay(presentation, 0x6006, 0b001111);
    presentation.AddString(tag::ShutterShape, "RECTANGULAR\\BITMAP");
    presentation.AddUS(tag::ShutterOverlayGroup, 0x6006);
    presentation.AddUS(tag::ShutterPresentationValue, 0x8000);
    // BOTTOM and MIDDLE share order 1 and keep their order in this list. The shutter paints four
    // pixels 0x80, then BOTTOM paints three, MIDDLE two and TOP one, each over the last. TOP has a
    // colour of its own for colour output, where MIDDLE uses its grey three times.
    const std::vector layers{Layer("TOP", 2, 0x3000), Layer("BOTTOM", 1, 0x1000), Layer("MIDDLE", 1, 0x2000)};
    layers[0]->AddBinary<std::uint16_t>(tag::GraphicLayerRecommendedDisplayRGBValue, Words{0x100, 0x200, 0x300});
    presentation.SetSequence(tag::GraphicLayerSequence, layers);
    presentation.AddString(tag::OverlayActivationLayer.InGroup(0x6000), "top");
    presentation.AddString(tag::OverlayActivationLayer.InGroup(0x6002), "MIDDLE");
    presentation.AddString(tag::OverlayActivationLayer.InGroup(0x6004), "BOTTOM");

    EXPECT_EQ(image.Rendered({0, 0, 6, 1}), (Numbers{0x30, 0x20, 0x10, 0x80, 7, 7}));
    EXPECT_EQ(image.Rendered({0, 0, 2, 1}, OutputFormat::Rgb), (Numbers{1, 2, 3, 0x20, 0x20, 0x20}));
}

}  // namespace
}  // namespace halvane::test
