/*
 * Tests the JPEG codec by encoding made-up frames, decoding them and comparing samples, and by
 * inspecting or altering bytes of the stream. Encode and Decode convert between plain numbers and
 * the bytes of a frame, so a test reads the same at either depth. Ramp makes smooth colours, which
 * lossy compression keeps closely, and Noise makes a frame that is hard to compress but the same
 * on each call, so a test can build its expectation anew.
 */
#include "codec/jpeg.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "codec/fault_of.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<int>;
using testing::Each;

constexpr std::uint8_t BaselineFrame = 0xC0;
constexpr std::uint8_t ExtendedFrame = 0xC1;
constexpr std::uint8_t ProgressiveFrame = 0xC2;
constexpr std::uint8_t StartOfScan = 0xDA;
constexpr std::uint8_t JfifHeader = 0xE0;

// Places in a frame header, counted from its marker.
constexpr int SizeField = 5;
// Before it come two bytes of marker, two of length, one of precision, four of size, the number of
// components and the first component's id: 11 in all.
constexpr int FirstSamplingField = 11;

// Finds the first place where 0xFF is followed by the code, or the end if there is none. A test
// that indexes the result relies on the marker being there.
Bytes::iterator Marker(Bytes& stream, std::uint8_t code) {
    const Bytes marker{0xFF, code};
    return std::search(stream.begin(), stream.end(), marker.begin(), marker.end());
}

Bytes Encode(const Samples& samples, const FrameLayout& layout, const JpegEncodeOptions& options = {.quality = 100}) {
    Bytes frame;
    for (const int sample : samples) {
        for (int byte = 0; byte < layout.BytesPerSample(); ++byte) {
            frame.push_back(static_cast<std::uint8_t>(sample >> 8 * byte));
        }
    }
    // The stream starts out with stale bytes, so an encoder that appended to them would give a
    // result that doesn't begin as a JPEG file.
    Bytes stream(7, 0xEE);
    JpegEncode(frame, layout, options, stream);
    return stream;
}

Samples Decode(const Bytes& stream, const FrameLayout& layout, const JpegDecodeOptions& options = {}) {
    // Filled with a value other than 0, so that bytes the decoder fails to write stand out.
    Bytes frame(layout.FrameSize(), 0xEE);
    JpegDecode(stream, layout, frame, options);
    Samples samples(layout.SampleCount());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Words have their low byte first, as Encode writes them: 0x34 and 0x12 make 0x1234.
        samples[i] = layout.BytesPerSample() == 1 ? frame[i] : frame[2 * i] | frame[2 * i + 1] << 8;
    }
    return samples;
}

/// A colour that grows brighter by `slope` with each row and column.
Samples Ramp(const FrameLayout& layout, const Samples& colour, int slope = 0) {
    Samples samples(layout.SampleCount());
    for (int pixel = 0; pixel < layout.columns * layout.rows; ++pixel) {
        for (int s = 0; s < layout.samples; ++s) {
            // In a frame of 19 by 11, sample 1 of pixel 5 lies at 209 + 5 = 214 when planar and at
            // 5 * 3 + 1 = 16 when interleaved.
            samples[layout.planar ? s * layout.PixelCount() + pixel : pixel * layout.samples + s] =
                colour[s] + slope * (pixel / layout.columns + pixel % layout.columns);
        }
    }
    return samples;
}

Samples Noise(const FrameLayout& layout) {
    Samples samples(layout.SampleCount());
    // The generator has its default seed, which makes each call repeat the sequence. Values stay
    // below 256 for frames of words too.
    std::ranges::generate(samples, [random = std::mt19937()]() mutable { return random() % 256; });
    return samples;
}

auto IsNear(const Samples& expected) {
    // Each sample may be off by 3, which allows for the rounding of lossy compression. Pointwise
    // also fails when the lengths differ.
    return testing::Pointwise(testing::DoubleNear(3), expected);
}

TEST(Jpeg, PlanesAndPixelsConvertBothWaysAtBothDepths) {
    // The ramp adds at most 2 * (18 + 10) = 56, so the brightest samples are 206 and 3056, below
    // the limits of 255 and 4095.
    for (const auto& [bits, colour] : {std::pair{8, Samples{150, 20, 90}}, {16, Samples{3000, 300, 1500}}}) {
        const FrameLayout pixels{.columns = 19, .rows = 11, .samples = 3, .bitsAllocated = bits};
        FrameLayout planes = pixels;
        planes.planar = true;
        const Bytes stream = Encode(Ramp(pixels, colour, 2), pixels);
        // Identical bytes show that the planar layout concerns the frame in memory and leaves no
        // trace in the stream.
        EXPECT_EQ(Encode(Ramp(planes, colour, 2), planes), stream);
        EXPECT_THAT(Decode(stream, pixels), IsNear(Ramp(pixels, colour, 2)));
        EXPECT_THAT(Decode(stream, planes), IsNear(Ramp(planes, colour, 2)));
    }
}

TEST(Jpeg, ColourIsConvertedOnlyForRgbFrames) {
    // PS3.3 C.7.6.3.1.2 gives the second of each pair from the first.
    for (const auto& [bits, rgb, ybr] : {std::tuple{8, Samples{200, 0, 0}, Samples{60, 94, 228}},
                                         {16, Samples{4000, 0, 0}, Samples{1196, 1373, 4048}}}) {
        // For a red of 200, Y is 0.299 * 200 = 59.8, rounded to 60, and Cr is 128 + 0.5 * 200 =
        // 228. At 12 bits the centre is 2048, so a red of 4000 gives a Cr of 2048 + 2000 = 4048.
        const FrameLayout layout{.columns = 4, .rows = 2, .samples = 3, .bitsAllocated = bits};
        const Bytes fromRgb = Encode(Ramp(layout, rgb), layout);
        const Bytes fromYbr = Encode(Ramp(layout, ybr), layout, {.quality = 100, .colour = JpegColour::YCbCr});
        // Either stream must decode to either colour space, whichever one its frame came in.
        for (const Bytes& stream : {fromRgb, fromYbr}) {
            EXPECT_THAT(Decode(stream, layout, {.colour = JpegColour::Rgb}), IsNear(Ramp(layout, rgb)));
            EXPECT_THAT(Decode(stream, layout, {.colour = JpegColour::YCbCr}), IsNear(Ramp(layout, ybr)));
        }
    }
}

TEST(Jpeg, OptionsShowInTheHeaders) {
    const FrameLayout layout{.columns = 5, .rows = 3, .samples = 3};
    Bytes frame = Encode(Noise(layout), layout, {.quality = 1});
    EXPECT_EQ(Marker(frame, JfifHeader), frame.end());
    // The high four bits are the horizontal sampling factor and the low four the vertical: 0x21 is
    // two by one, and 0x22 below is two by two.
    EXPECT_EQ(Marker(frame, BaselineFrame)[FirstSamplingField], 0x21);
    EXPECT_EQ(ReadJpegLayout(frame), layout);
    EXPECT_EQ(ReadJpegColour(frame), (JpegColourCoding{.colour = JpegColour::YCbCr, .subsampled = true}));
    const FrameLayout grey{.columns = 5, .rows = 3};
    EXPECT_EQ(ReadJpegColour(Encode(Noise(grey), grey)), JpegColourCoding{});

    // Quality 1 asks for quantiser steps above 255, which don't fit the 8-bit tables of a baseline
    // frame. Unless they are forced down, the frame is an extended one.
    Bytes picture = Encode(Noise(layout), layout, {.quality = 1, .forceBaseline = false, .jfif = true});
    EXPECT_NE(Marker(picture, JfifHeader), picture.end());
    EXPECT_EQ(Marker(picture, ExtendedFrame)[FirstSamplingField], 0x22);
}

TEST(Jpeg, TinyAndNoisyFramesOutgrowTheirSize) {
    for (const int side : {1, 2, 3, 200}) {
        const FrameLayout layout{.columns = side, .rows = side};
        const Bytes stream = Encode(Noise(layout), layout);
        // A buffer of the frame's size would not do: for side 200, the 40000 samples need more
        // than 60000 bytes, and for side 1 the headers alone outweigh the single sample.
        EXPECT_GT(stream.size(), layout.FrameSize() * 3 / 2);
        // DICOM requires encapsulated fragments to have an even length.
        EXPECT_EQ(stream.size() % 2, 0u);
        EXPECT_THAT(Decode(stream, layout), IsNear(Noise(layout)));
    }
}

TEST(Jpeg, SamplesAreLimitedToTwelveBitsAndToBitsStored) {
    const FrameLayout layout{.columns = 3, .rows = 2, .samples = 3, .bitsAllocated = 16};
    const Bytes stream = Encode(Samples(layout.SampleCount(), 0xFFFF), layout);
    // Samples of 0xFFFF are cut to 4095, the most that 12 bits hold. A bitsStored of 10 lowers
    // that to 1023, while 0 and 16 leave it at 4095.
    for (const auto& [bitsStored, highest] : {std::pair{0, 4095}, {10, 1023}, {12, 4095}, {16, 4095}}) {
        EXPECT_THAT(Decode(stream, layout, {.bitsStored = bitsStored}), Each(highest));
    }
}

TEST(Jpeg, ABaselineStreamIsWidenedForAFrameOfWords) {
    const FrameLayout bytes{.columns = 9, .rows = 4};
    const Bytes stream = Encode(Noise(bytes), bytes);
    // The baseline option tells the decoder that the samples in the stream have 8 bits although
    // the frame has words. Without it the same pair is refused as Jpeg12Error, as a later test
    // expects.
    EXPECT_EQ(Decode(stream, {.columns = 9, .rows = 4, .bitsAllocated = 16}, {.baseline = true}),
              Decode(stream, bytes));
}

TEST(Jpeg, ATruncatedScanIsDecodedAsFarAsItGoes) {
    const FrameLayout layout{.columns = 16, .rows = 64};
    const Bytes stream = Encode(Noise(layout), layout);
    const Samples samples = Decode({stream.begin(), stream.end() - 700}, layout);
    EXPECT_EQ(samples.front(), Decode(stream, layout).front());
    // Blocks that the shortened scan no longer reaches have no coefficients and come out as 128,
    // the middle of the 8-bit range.
    EXPECT_EQ(samples.back(), 128);
}

TEST(Jpeg, RefusesAStreamThatDoesNotFitTheFrame) {
    const FrameLayout layout{.columns = 8, .rows = 8};
    const FrameLayout words{.columns = 8, .rows = 8, .bitsAllocated = 16};
    const Bytes stream = Encode(Noise(layout), layout);
    Bytes huge = stream;
    // Height and width both become 0xF0F0, or 61680, against a frame of 8 by 8. The frame code is
    // changed last, because Marker finds the header by it.
    std::fill_n(Marker(huge, BaselineFrame) + SizeField, 4, 0xF0);
    Marker(huge, BaselineFrame)[1] = ProgressiveFrame;

    const std::tuple<Bytes, FrameLayout, CodecFault> cases[] = {
        {stream, {.columns = 7, .rows = 8}, CodecFault::LayoutMismatch},
        {stream, {.columns = 8, .rows = 9}, CodecFault::LayoutMismatch},
        {stream, {.columns = 8, .rows = 8, .samples = 3}, CodecFault::LayoutMismatch},
        {stream, {.columns = 8, .rows = 8, .bitsAllocated = 32}, CodecFault::LayoutMismatch},
        {huge, layout, CodecFault::LayoutMismatch},
        {stream, words, CodecFault::Jpeg12Error},
        {Encode(Noise(words), words), layout, CodecFault::Jpeg8Error},
        {{stream.begin(), stream.begin() + 40}, layout, CodecFault::Jpeg8Error},
        {{}, layout, CodecFault::Jpeg8Error},
    };
    for (const auto& one : cases) {
        // The parts are fetched by type, which compiles because the three types of the tuple
        // differ.
        EXPECT_EQ(FaultOf([&] { Decode(std::get<Bytes>(one), std::get<FrameLayout>(one)); }), std::get<CodecFault>(one))
            << "case " << &one - cases;
    }
    EXPECT_THAT(
        [&] {
            Decode({1, 2}, layout);
        },
        testing::ThrowsMessage<CodecError>(testing::StrEq("Not a JPEG file: starts with 0x01 0x02")));
}

TEST(Jpeg, GivesUpOnEndlessScans) {
    const FrameLayout layout{.columns = 8, .rows = 8};
    Bytes stream = Encode(Noise(layout), layout);
    Marker(stream, BaselineFrame)[1] = ProgressiveFrame;
    // The real scan and the end marker are dropped, so the stream consists of headers and the
    // scans added below.
    stream.erase(Marker(stream, StartOfScan), stream.end());
    for (int scan = 0; scan < 1000; ++scan) {
        // A complete scan header with no data after it: two bytes of marker, then a length of 8
        // that counts itself, one component with its id and tables, and three bytes of progression
        // settings. A thousand scans thus take only 10000 bytes, yet the decoder must stop with an
        // error.
        stream.insert(stream.end(), {0xFF, StartOfScan, 0, 8, 1, 1, 0, 0, 0, 0});
    }
    EXPECT_THAT([&] { Decode(stream, layout); }, testing::ThrowsMessage<CodecError>(testing::HasSubstr("many scans")));
}

}  // namespace
}  // namespace halvane::test
