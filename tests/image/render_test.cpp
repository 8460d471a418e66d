/*
 * Renders tiny images whose pixels are known and compares the output byte by byte. The fixture
 * keeps one message, display state, cache and request for a whole test: Load replaces the message,
 * the test changes the state or the request, and Draw renders into a fresh buffer. Settings
 * therefore carry over from one Draw to the next within a test. Lookup stages, filtering and the
 * cache stay out of it until a test asks for them.
 */
#include "image/render/render.h"

#include <gtest/gtest.h>

#include <numeric>

#include "pixel/images.h"
#include "support/host.h"

namespace halvane::test {
namespace {

// Fills the buffer before each render, so a byte that still has this value was not written. Where
// a test expects it, no pixel of the image may have the value 238 itself.
constexpr std::uint8_t Untouched = 0xEE;

// Values would wrap after 255. The largest count used here is 222, so every byte is different and
// a misplaced pixel shows.
Bytes Counting(int count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

class Rendering : public testing::Test {
protected:
    // Bits stored and high bit follow the allocated bits, so samples use their full width. The
    // cache is cleared because it could still hold frames of the message that was there before.
    void Load(const FrameLayout& layout, const Bytes& pixels, const char* photometric = "MONOCHROME2", int frames = 1) {
        message_ = WithPixels(Described(layout, frames, photometric), pixels);
        message_->AddUS(tag::BitsStored, layout.bitsAllocated);
        message_->AddUS(tag::HighBit, layout.bitsAllocated - 1);
        cache_.Clear();
    }

    /// Each pixel's value is its place in the volume.
    void LoadCounting(int columns, int rows, int frames = 1) {
        Load({.columns = columns, .rows = rows}, Counting(columns * rows * frames), "MONOCHROME2", frames);
    }

    // Rows follow each other without padding, and a pixel may be wider than its format needs. The
    // target is set anew for each call, since it points into this call's own buffer.
    Bytes Draw(const Rect& bounds, OutputFormat format = OutputFormat::Grey8, int bytesPerPixel = 1) {
        Bytes bytes(bounds.Width() * bounds.Height() * bytesPerPixel, Untouched);
        request_.target = {format, bounds, bytes.data(), bounds.Width() * bytesPerPixel, bytesPerPixel};
        Render({*message_, state_}, cache_, request_);
        return bytes;
    }

    Bytes Draw(int width, int height) { return Draw(Rect::Of(Size{width, height})); }

    SmartPtr<CMessage> message_;
    DisplayState state_;
    RenderCache cache_;
    RenderRequest request_{.target = {}, .stages = LookupStages::None, .allowFilter = false};
};

// The 2 by 2 image starts one pixel right of the target's left edge, so it covers columns 1 and 2
// of four and rows 0 and 1 of three. With wholeTarget, the pixels outside repeat the nearest edge
// pixel: the first row becomes 0, 0, 1, 1 and the last row repeats the one above it.
TEST_F(Rendering, WritesOnlyWhereImageAndTargetMeet) {
    constexpr std::uint8_t U = Untouched;
    LoadCounting(2, 2);
    request_.origin = {11, 20};
    EXPECT_EQ(Draw({10, 20, 14, 23}), (Bytes{U, 0, 1, U, U, 2, 3, U, U, U, U, U}));
    request_.wholeTarget = true;
    EXPECT_EQ(Draw({10, 20, 14, 23}), (Bytes{0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3}));
}

TEST_F(Rendering, ZoomRepeatsEveryPixelEqually) {
    LoadCounting(200, 1);
    for (const int zoom : {2, 3, 25, 41}) {
        request_.zoom = {static_cast<float>(zoom), static_cast<float>(zoom)};
        Bytes expected;
        for (const std::uint8_t value : Counting(200)) {
            expected.insert(expected.end(), zoom, value);
        }
        EXPECT_EQ(Draw(200 * zoom, 1), expected) << zoom;
    }
}

// Reversing all bytes turns the picture by 180 degrees, which is the same as flipping it both
// ways. At 1.7 the 7 by 5 image gives 11 by 8 pixels, as 11.9 and 8.5 lose their fractions; the
// flip has to mirror those pixels exactly, whichever source pixels they were taken from.
TEST_F(Rendering, AFlipIsAnExactMirrorAtAnyZoom) {
    LoadCounting(7, 5);
    for (const float zoom : {1.0F, 2.0F, 0.5F, 1.7F}) {
        request_.zoom = {zoom, zoom};
        state_.flipState = DicomImageFlipState::Normal;
        Bytes mirrored = Draw(Truncate(7 * zoom), Truncate(5 * zoom));
        std::ranges::reverse(mirrored);
        state_.flipState = DicomImageFlipState::Both;
        EXPECT_EQ(Draw(Truncate(7 * zoom), Truncate(5 * zoom)), mirrored) << zoom;
    }
}

TEST_F(Rendering, AQuarterTurnLosesNoPixel) {
    LoadCounting(3, 40);
    state_.rotateState = DicomImageRotateState::Right;
    Bytes expected;
    // After a turn to the right, the first output row is the first column read from the bottom up:
    // 39 * 3 = 117, then 114, down to 0.
    for (int column = 0; column < 3; ++column) {
        for (int row = 39; row >= 0; --row) {
            expected.push_back(row * 3 + column);
        }
    }
    EXPECT_EQ(Draw(40, 3), expected);
}

TEST_F(Rendering, EachPlaneCutsTheVolumeItsOwnWay) {
    using enum DicomImagePlane;
    // A pixel's value is 6 * frame + 3 * row + column, all from 0. The first letter of a plane is
    // the axis that runs across, the second the one that runs down, and position 1 holds the
    // third. XZ thus takes row 1 of both frames: 3, 4, 5 and 9, 10, 11. Simple ignores the
    // position and shows the requested frame.
    const std::pair<DicomImagePlane, Bytes> cases[] = {
        {Simple, {0, 1, 2, 3, 4, 5}}, {XY, {6, 7, 8, 9, 10, 11}}, {XZ, {3, 4, 5, 9, 10, 11}},
        {YX, {6, 9, 7, 10, 8, 11}},   {YZ, {1, 4, 7, 10}},        {ZX, {3, 9, 4, 10, 5, 11}},
        {ZY, {1, 7, 4, 10}},
    };
    LoadCounting(3, 2, 2);
    state_.position = 1;
    for (const auto& [plane, expected] : cases) {
        state_.plane = plane;
        EXPECT_EQ(Draw(Rect::Of(GetPlaneSize({*message_, state_}))), expected) << static_cast<int>(plane);
    }
}

TEST_F(Rendering, APlaneIsBlackWhereItLeavesTheVolume) {
    Load({.columns = 3, .rows = 1}, {1, 2, 3, 4, 5, 6}, "MONOCHROME2", 2);
    state_.plane = DicomImagePlane::XY;
    // With this hinge, each column to the right lies one frame deeper: column 0 of the first frame
    // is 1, column 1 of the second is 5, and column 2 would need a third frame, so it is black.
    state_.hingeX = 1;
    EXPECT_EQ(Draw(3, 1), (Bytes{1, 5, 0}));
    state_.flipState = DicomImageFlipState::Horizontal;
    request_.zoom = {2, 2};
    EXPECT_EQ(Draw(6, 1), (Bytes{0, 0, 5, 5, 1, 1}));

    // From -3 the three columns reach -3, -2 and -1, and from 2 they reach 2, 3 and 4, all outside
    // the two frames. LONG_MAX plus a hinge step does not fit in a long, and must come out black
    // all the same.
    for (const long position : {-3L, 2L, LONG_MAX, LONG_MIN}) {
        state_.position = position;
        EXPECT_EQ(Draw(6, 1), Bytes(6, 0)) << position;
    }
}

TEST_F(Rendering, ConvertsBetweenColourModelsAndOutputFormats) {
    using enum OutputFormat;
    constexpr FrameLayout Grey{1, 1};
    constexpr FrameLayout DeepGrey{1, 1, 1, 16};
    constexpr FrameLayout Triple{1, 1, 3};
    constexpr FrameLayout Planar{2, 1, 3, 8, true};
    constexpr FrameLayout DeepPlanar{2, 1, 3, 16, true};
    // The size of the expected bytes sets the bytes per pixel, so the Bgr case with four checks
    // that the spare byte is left alone. YBR_FULL 100, 50, 200 has red 100 + 1.402 * 72 = 200.9,
    // expected as 200, and a blue below zero, which is clamped to 0. YBR_RCT has chroma -1 and -2:
    // green is 100 - floor(-3 / 4) = 101, red 101 - 2 = 99 and blue 101 - 1 = 100. Rounding
    // towards zero instead would make green 100.
    const struct {
        const char* photometric;
        FrameLayout layout;
        Bytes stored;
        OutputFormat format;
        Bytes expected;
    } cases[] = {
        {"RGB", Triple, {200, 100, 50}, Rgb, {200, 100, 50}},
        {"RGB", Triple, {200, 100, 50}, Bgr, {50, 100, 200, Untouched}},
        {"RGB", Triple, {200, 100, 50}, Grey8, {127}},
        {"BGR", Triple, {50, 100, 200}, Grey8, {127}},
        {"BGR", Triple, {50, 100, 200}, Rgb, {200, 100, 50}},
        {"RGB", Planar, {1, 2, 3, 4, 5, 6}, Bgr, {5, 3, 1, 6, 4, 2}},
        {"RGB", DeepPlanar, Counting(12), Stored, {0, 1, 4, 5, 8, 9, 2, 3, 6, 7, 10, 11}},
        {"RGB", {1, 1, 3, 16}, {1, 0, 2, 0, 3, 0}, Rgb, {1, 2, 3}},
        {"YBR_FULL", Triple, {100, 50, 200}, Rgb, {200, 75, 0}},
        {"YBR_ICT", Triple, {255, 128, 255}, Bgr, {255, 165, 255}},
        {"YBR_FULL", Triple, {100, 50, 200}, Grey8, {100}},
        {"YBR_FULL", Planar, {1, 2, 3, 4, 5, 6}, Ybr, {1, 3, 5, 2, 4, 6}},
        {"YBR_RCT", Triple, {100, 127, 126}, Rgb, {99, 101, 100}},
        {"MONOCHROME2", Grey, {9}, Bgr, {9, 9, 9}},
        {"MONOCHROME2", DeepGrey, {0x34, 0x12}, Grey16, {0x34, 0x12}},
    };
    for (const auto& one : cases) {
        Load(one.layout, one.stored, one.photometric);
        const int bytesPerPixel = static_cast<int>(one.expected.size()) / one.layout.columns;
        EXPECT_EQ(Draw({0, 0, one.layout.columns, 1}, one.format, bytesPerPixel), one.expected)
            << "case " << &one - cases;
    }

    // Eight bits are shifted up to twelve, not stretched to the full range: 0x21 becomes 0x210,
    // stored with its low byte first.
    Load(Grey, {0x21});
    request_.outputBits = 12;
    EXPECT_EQ(Draw({0, 0, 1, 1}, Grey16, 2), (Bytes{0x10, 0x02}));
}

TEST_F(Rendering, RowsOfAnyLengthGetTheSameWindowAsSinglePixels) {
    // 37 is prime, so rows handled in blocks leave pixels over. Pixel i has the value 256 * (2i +
    // 1) + 2i, from 256 to 56796. The window runs from 5000 to 55000, so the first pixel must be
    // black and the last white.
    Load({.columns = 37, .rows = 3, .bitsAllocated = 16}, Counting(2 * 37 * 3));
    state_.level = 30000;
    state_.width = 50000;
    request_.stages = LookupStages::All;
    const Bytes packed = Draw(37, 3);
    const Bytes colour = Draw({0, 0, 37, 3}, OutputFormat::Bgr, 3);
    for (std::size_t i = 0; i < packed.size(); ++i) {
        ASSERT_EQ(packed[i], colour[3 * i]) << i;
    }
    EXPECT_EQ(packed.front(), 0);
    EXPECT_EQ(packed.back(), 255);
}

// The window applies although the request names no lookup stages. It runs from 800 to 1200, so
// 1000 lies halfway and gives 128. The bits of -5 are a huge number while the pixels count as
// unsigned, hence 255, and 0 once they are signed. A width of 0 makes the level a threshold that
// 1000 itself does not pass.
TEST_F(Rendering, WindowsThirtyTwoBitGrey) {
    const std::int32_t values[] = {800, 1000, 1199, 1200, -5};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
    Load({.columns = 5, .rows = 1, .bitsAllocated = 32}, Bytes(bytes, bytes + sizeof values));
    state_.level = 1000;
    state_.width = 400;
    EXPECT_EQ(Draw(5, 1), (Bytes{0, 128, 255, 255, 255}));
    message_->AddUS(tag::PixelRepresentation, 1);
    EXPECT_EQ(Draw(5, 1), (Bytes{0, 128, 255, 255, 0}));
    state_.width = 0;
    EXPECT_EQ(Draw(5, 1), (Bytes{0, 0, 255, 255, 0}));
}

TEST_F(Rendering, RefusesWhatItCannotShow) {
    const auto draw = [this] { Draw(1, 1); };
    LoadCounting(1, 1, 2);
    request_.frame = 3;
    EXPECT_EQ(ErrorOf(draw), Error::FrameNotAvailable);
    // Frames count from 1. Without this, the cases below would still ask for frame 3.
    request_.frame = 1;

    Load({1, 1}, {0}, "BGR");
    EXPECT_EQ(ErrorOf(draw), Error::InvalidBitsForPhotometric);
    Load({1, 1, 3, 32}, Counting(12), "RGB");
    EXPECT_EQ(ErrorOf(draw), Error::InvalidBitsForPhotometric);
    message_ = Described({1, 1});
    EXPECT_EQ(ErrorOf(draw), Error::NoPixelData);
}

TEST_F(Rendering, ARepaintComesFromTheCacheOnlyWhileItCoversTheSameView) {
    LoadCounting(3, 1, 2);
    request_.useCache = true;
    EXPECT_EQ(Draw(2, 1), (Bytes{0, 1}));
    request_.frame = 2;
    EXPECT_EQ(Draw(3, 1), (Bytes{3, 4, 5}));

    // Behind the cache's back, so that every fresh render shows itself.
    WithPixels(message_, Bytes(6, 9));
    // Frame 1 was cached with columns 0 and 1. At origin -1, one pixel needs column 1 and comes
    // from the cache, while two need column 2 as well and force a fresh render, which shows the
    // new 9s. Frame 2 was cached with all three columns, so its 4 and 5 are still found until the
    // zoom changes.
    request_.frame = 1;
    request_.origin = {-1, 0};
    EXPECT_EQ(Draw(1, 1), Bytes{1});
    EXPECT_EQ(Draw(2, 1), (Bytes{9, 9}));
    request_.frame = 2;
    EXPECT_EQ(Draw(2, 1), (Bytes{4, 5}));
    request_.zoom.y = 2;
    EXPECT_EQ(Draw(2, 1), (Bytes{9, 9}));

    WithPixels(message_, Bytes(6, 7));
    cache_.DropRenderedFrames();
    EXPECT_EQ(Draw(2, 1), (Bytes{7, 7}));
}

// Four columns need four bytes and there are two. Were the failed frame kept, the second attempt
// would find it in the cache and raise no error.
TEST_F(Rendering, AFailedRenderIsNotCached) {
    Load({.columns = 4, .rows = 1}, {1, 2});
    request_.useCache = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ErrorOf([this] { Draw(4, 1); }), Error::ShortPixelData);
    }
}

}  // namespace
}  // namespace halvane::test
