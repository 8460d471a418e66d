/*
 * Checks the lossless JPEG encoder and decoder against streams assembled by hand, so that expected
 * bytes and samples can be worked out on paper. Small builders return marker segments and
 * entropy-coded bits, which operator+ joins into a stream, and Encode and Decode wrap the codec
 * for whole frames. The tests cover exact output, round trips, restarts, separate scans, deviant
 * encoders, damage and truncation.
 */
#include "codec/lossless_jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "codec/fault_of.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::uint16_t>;
using Warnings = std::vector<std::string>;

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// The length counts its own two bytes as well as the body, and its high byte is fixed at 0, so a
// body may hold at most 253 bytes.
Bytes Segment(std::uint8_t marker, const Bytes& body) {
    return Bytes{0xFF, marker, 0, static_cast<std::uint8_t>(body.size() + 2)} + body;
}

const Bytes Soi{0xFF, 0xD8};
const Bytes Eoi{0xFF, 0xD9};

// Components are numbered from 1.
Bytes Sof(std::uint8_t precision, std::uint8_t columns, std::uint8_t rows, std::uint8_t components = 1) {
    Bytes body{precision, 0, rows, 0, columns, components};
    for (std::uint8_t id = 1; id <= components; ++id) {
        body = body + Bytes{id, 0x11, 0};
    }
    return Segment(0xC3, body);
}

// Each category's code is its own number in five bits.
Bytes Dht(std::uint8_t number = 0) {
    Bytes body(17);
    body[0] = number;
    // Bytes 1 to 16 count the codes of each length, so this asks for 17 codes of five bits. Codes
    // are handed out in ascending order, which gives category 3 the code 00011. The values 17 to
    // 31 stay unassigned and serve as bad codes in the damage tests.
    body[5] = 17;
    for (std::uint8_t category = 0; category <= 16; ++category) {
        body.push_back(category);
    }
    return Segment(0xC4, body);
}

Bytes Sos(std::uint8_t predictor = 1, std::uint8_t selector = 0, std::uint8_t component = 1, std::uint8_t shift = 0) {
    return Segment(0xDA, {1, component, selector, predictor, 0, shift});
}

// Entropy-coded data from noughts and ones. Blanks are for the reader.
Bytes Bits(std::string text) {
    std::erase(text, ' ');
    // Fills the last byte with ones. The outer remainder keeps a text that already ends on a byte
    // boundary from gaining eight more.
    text.append((8 - text.size() % 8) % 8, '1');
    Bytes bytes;
    for (std::size_t at = 0; at < text.size(); at += 8) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 8), nullptr, 2)));
        if (bytes.back() == 0xFF) {
            bytes.push_back(0);
        }
    }
    return bytes;
}

Bytes FrameOf(const Samples& samples, const FrameLayout& layout) {
    Bytes frame;
    for (const std::uint16_t sample : samples) {
        for (int byte = 0; byte < layout.BytesPerSample(); ++byte) {
            frame.push_back(static_cast<std::uint8_t>(sample >> 8 * byte));
        }
    }
    return frame;
}

Samples Decode(const Bytes& stream, const FrameLayout& layout, const LosslessDecodeOptions& options = {}) {
    // The 0xAA filling makes samples that the decoder leaves unwritten stand out. The copy below
    // relies on a little-endian host and two bytes per sample.
    Bytes frame(layout.FrameSize(), 0xAA);
    LosslessJpegDecode(stream, layout, frame, options);
    if (layout.BytesPerSample() == 1) {
        return {frame.begin(), frame.end()};
    }
    Samples samples(layout.SampleCount());
    std::memcpy(samples.data(), frame.data(), frame.size());
    return samples;
}

Bytes Encode(const Samples& samples, const FrameLayout& layout, const LosslessEncodeOptions& options) {
    Bytes stream{1, 2, 3};
    LosslessJpegEncode(FrameOf(samples, layout), layout, options, stream);
    return stream;
}

// The first sample is predicted as 2048, half the range of 12 bits, and the first of the second
// row from the sample above it. The parts before the last byte come to 51 bytes, so the closing 0
// makes the length even.
TEST(LosslessJpeg, WritesTheStreamThatTheStandardGives) {
    // The differences are 0, 0, +1 and -1, so categories 0 and 1 get the codes 0 and 10.
    const Bytes expected = Soi + Segment(0xC3, {12, 0, 2, 0, 2, 1, 0, 0x11, 0}) +
                           Segment(0xC4, Bytes{0, 1, 1} + Bytes(14) + Bytes{0, 1}) + Sos(1, 0, 0) +
                           Bits("0 0 10 1 10 0") + Eoi + Bytes{0};
    EXPECT_EQ(Encode({2048, 2048, 2049, 2048}, {2, 2, 1, 16}, {.bitsStored = 12}), expected);
}

TEST(LosslessJpeg, FramesOfEveryShapeAndContentComeBackUnchanged) {
    const FrameLayout layouts[] = {{1, 1, 1, 8},   {1, 9, 1, 16},        {301, 1, 1, 16},
                                   {67, 41, 1, 8}, {67, 41, 1, 16},      {19, 7, 3, 8, true},
                                   {19, 7, 3, 8},  {19, 7, 3, 16, true}, {19, 7, 4, 16}};
    std::mt19937 random(1);
    // In turn: a flat frame, full noise, jumps of 32768 that need category 16, values that wrap
    // round between the two ends of the range, and small values with rare outliers. The mask below
    // cuts them to the allocated bits, so at 8 bits the third kind is flat too.
    const std::function<unsigned()> contents[] = {
        [] { return 0; },
        [&] { return random(); },
        [&] { return random() % 2 << 15; },
        [&] { return random() % 7 - 3; },
        [&] { return random() % 50 == 0 ? random() : random() % 4; },
    };
    for (const FrameLayout& layout : layouts) {
        for (const auto& content : contents) {
            Samples samples(layout.SampleCount());
            std::ranges::generate(samples, [&] { return content() & ((1 << layout.bitsAllocated) - 1); });
            for (const bool firstOrderOnly : {true, false}) {
                const Bytes stream = Encode(samples, layout, {layout.bitsAllocated - 4, firstOrderOnly});
                EXPECT_EQ(stream.size() % 2, 0u);
                EXPECT_EQ(Decode(stream, layout, {.warn = [](auto text) { ADD_FAILURE() << text; }}), samples);
            }
        }
    }
}

TEST(LosslessJpeg, CodesAreAtMostSixteenBitsAndLongOnesAreRead) {
    // Counts that grow as Fibonacci's numbers make the deepest tree.
    Samples samples;
    std::uint16_t sample = 0x8000;
    for (int category = 16, count = 1, previous = 1; category >= 0; --category) {
        // Half of 2^category is the smallest step in that category, and 0 for category 0. Wrapping
        // at 16 bits does no harm, since differences are taken modulo 65536.
        const int step = (1 << category) / 2;
        for (int i = 0; i < count; ++i) {
            samples.push_back(sample += i % 2 ? step : -step);
        }
        count += std::exchange(previous, count);
    }
    const FrameLayout layout{static_cast<int>(samples.size()), 1, 1, 16};
    const Bytes stream = Encode(samples, layout, {.bitsStored = 16});
    // The start marker takes 2 bytes and the frame header 13, so the table segment begins at 15,
    // its sixteen counts at 20, and the last of them sits at 35.
    EXPECT_NE(stream[35], 0) << "the number of codes of 16 bits";
    EXPECT_EQ(Decode(stream, layout), samples);
}

TEST(LosslessJpeg, PrecisionIsBitsStoredUnlessThatWouldLoseBits) {
    const auto precision = [](const Samples& samples, int bitsAllocated, int bitsStored) {
        return Encode(samples, {5, 1, 1, bitsAllocated}, {.bitsStored = bitsStored})[6];
    };
    EXPECT_EQ(precision({0, 1, 2, 3, 0xFFF}, 16, 12), 12);
    EXPECT_EQ(precision({0, 1, 2, 3, 0x1000}, 16, 12), 16);
    EXPECT_EQ(precision({0, 0xFFFF, 2, 3, 4}, 16, 12), 16);
    EXPECT_EQ(precision({0, 1, 2, 3, 63}, 8, 6), 6);
    EXPECT_EQ(precision({0, 64, 2, 3, 4}, 8, 6), 8);
    // One bit is below 2, the smallest precision JPEG has, so the allocated 8 is written although
    // the samples fit.
    EXPECT_EQ(precision({0, 1, 0, 1, 0}, 8, 1), 8);
}

TEST(LosslessJpeg, TheFirstOfTheCheapestPredictorsIsChosen) {
    const FrameLayout layout{16, 16, 1, 8};
    Samples stripes(256);
    // Each row repeats the same 16 values, so after the first row the sample above predicts
    // exactly. Predictor 4, left plus above minus upper left, comes to the same because left and
    // upper left are equal.
    std::ranges::generate(stripes, [i = 0]() mutable { return i++ % 16 * 77 % 256; });
    const auto predictor = [&](const Samples& samples, bool firstOrderOnly) {
        const Bytes stream = Encode(samples, layout, {8, firstOrderOnly});
        const Bytes sos{0xFF, 0xDA};
        return std::search(stream.begin(), stream.end(), sos.begin(), sos.end())[7];
    };
    EXPECT_EQ(predictor(stripes, false), 2);  // 4 is as good.
    EXPECT_EQ(predictor(stripes, true), 1);
    EXPECT_EQ(predictor(Samples(256, 9), false), 1);
}

TEST(LosslessJpeg, FramesThatCannotBeCodedAreRefused) {
    const auto fault = [](const FrameLayout& layout) {
        return FaultOf([&] { Encode(Samples(layout.SampleCount()), layout, {}); });
    };
    EXPECT_EQ(fault({1, 1, 5, 8}), CodecFault::TooManyComponentsToEncode);
    EXPECT_EQ(fault({65536, 1, 1, 8}), CodecFault::JpegImageTooLarge);
    EXPECT_EQ(fault({0, 1, 1, 8}), CodecFault::EmptyJpegImage);
    EXPECT_EQ(fault({1, 1, 1, 32}), CodecFault::UnsupportedJpegPrecision);
}

TEST(LosslessJpeg, ARestartBeginsPredictionAfresh) {
    // An interval of 2 samples is two rows of one column. Each interval starts again from 128: +1
    // gives 129, then +3 on the sample above gives 132.
    Bytes stream = Soi + Segment(0xDD, {0, 2}) + Sof(8, 1, 20) + Dht() + Sos(2);
    Samples expected;
    for (std::uint8_t interval = 0; interval < 10; ++interval) {
        if (interval != 0) {
            // The extra 0xFF is a fill byte before the marker. Nine markers are written, so the
            // numbering wraps from 0xD7 back to 0xD0.
            stream = stream + Bytes{0xFF, 0xFF, static_cast<std::uint8_t>(0xD0 + (interval - 1) % 8)};
        }
        stream = stream + Bits("00001 1  00010 11");
        expected.insert(expected.end(), {129, 132});
    }
    EXPECT_EQ(Decode(stream + Eoi, {1, 20, 1, 8}), expected);
}

// Component 3 comes first and gives 129 and 130; component 1 uses table 1 and gives 127 and 126.
// Component 2 has a shift of 1, so it starts from 64, decodes 64 and 66, and doubles them to 128
// and 132.
TEST(LosslessJpeg, ComponentsMayComeInScansOfTheirOwn) {
    const Bytes stream = Soi + Sof(8, 2, 1, 3) + Dht() + Sos(1, 0, 3) + Bits("00001 1  00001 1") +  //
                         Dht(1) + Sos(1, 0x11, 1) + Bits("00001 0  00001 0") +                      //
                         Sos(1, 0, 2, 1) + Bits("00000  00010 10") + Eoi;
    EXPECT_EQ(Decode(stream, {2, 1, 3, 8}), (Samples{127, 128, 129, 126, 132, 130}));
    EXPECT_EQ(Decode(stream, {2, 1, 3, 8, true}), (Samples{127, 126, 128, 132, 129, 130}));
}

TEST(LosslessJpeg, OldEncodersPredictOnSignedSamplesAndWriteBitsAfterTheLastCategory) {
    const Bytes headers = Soi + Sof(16, 2, 2) + Dht() + Sos(7);
    // The last sample is predicted as the mean of 0x7FFF and 0x8000. Unsigned that is 0x7FFF; as
    // signed numbers they add up to -1, which a right shift leaves at -1, or 0xFFFF.
    const Bytes straddling = headers + Bits("00001 0  00001 1  00000  00000") + Eoi;
    EXPECT_EQ(Decode(straddling, {2, 2, 1, 16}), (Samples{0x7FFF, 0x8000, 0x7FFF, 0x7FFF}));
    EXPECT_EQ(Decode(straddling, {2, 2, 1, 16}, {.oldEncoder = true}), (Samples{0x7FFF, 0x8000, 0x7FFF, 0xFFFF}));

    // Category 16 normally has no bits after it. Here 0x8002 follows and is added to the starting
    // 0x8000, which leaves 2 in 16 bits.
    const Bytes withBits = headers + Bits("10000 1000000000000010  00000  00000  00000") + Eoi;
    EXPECT_EQ(Decode(withBits, {2, 2, 1, 16}, {.oldEncoder = true}), Samples(4, 2));
}

TEST(LosslessJpeg, BitsAfterTheLastCategoryAreSkippedOnlyIfTheStreamIsOtherwiseUnsound) {
    const Bytes headers = Soi + Sof(16, 5, 1) + Dht() + Sos();
    const Bytes sound = headers + Bits("10000  10000  00000  00000  00001 1");
    EXPECT_EQ(Decode(sound + Eoi, {5, 1, 1, 16}), (Samples{0, 0x8000, 0x8000, 0x8000, 0x8001}));
    EXPECT_EQ(Decode(sound + Bytes{0} + Eoi, {5, 1, 1, 16}), (Samples{0, 0x8000, 0x8000, 0x8000, 0x8001}));

    // Read without skipping, the first pattern yields five samples with whole bytes left over, and
    // the second runs into 11000, which is no code. Skipping the sixteen bits leaves 0 and then
    // four steps of +1.
    for (const std::string bits : {"1000000000000000", "0111111111111111"}) {
        const Bytes unsound = headers + Bits("10000" + bits + "00001 1  00001 1  00001 1  00001 1") + Eoi;
        EXPECT_EQ(Decode(unsound, {5, 1, 1, 16}), (Samples{0, 1, 2, 3, 4})) << bits;
    }
}

// The scan asks for table 1. Where just table 0 exists, that is used and the samples come out
// negated: 129 becomes 127 in 8 bits, and 257 becomes 0xFEFF in 16. With nine bits the prediction
// also runs on from the end of one row into the next, so the third sample is -259 and not -258.
TEST(LosslessJpeg, Selector11NegatesGreySamplesThatUseTableZero) {
    const Bytes scan = Sos(1, 0x11) + Bits("00001 1  00001 1  00001 1  00001 1") + Eoi;
    EXPECT_EQ(Decode(Soi + Sof(9, 2, 2) + Dht() + scan, {2, 2, 1, 16}), (Samples{0xFEFF, 0xFEFE, 0xFEFD, 0xFEFC}));
    EXPECT_EQ(Decode(Soi + Sof(8, 2, 2) + Dht() + scan, {2, 2, 1, 8}), (Samples{127, 126, 126, 125}));
    EXPECT_EQ(Decode(Soi + Sof(8, 2, 2) + Dht(1) + scan, {2, 2, 1, 8}), (Samples{129, 130, 130, 131}));
}

TEST(LosslessJpeg, DamageThatCanBeWorkedAroundIsReported) {
    Warnings warnings;
    const LosslessDecodeOptions options{.badCodeSkipBits = 2, .warn = [&](auto text) { warnings.emplace_back(text); }};
    const Bytes stream = Soi + Segment(0xE0, Eoi) + Segment(0xDB, Eoi) + Bytes{0xFF, 0xD3} + Sof(8, 5, 1) + Dht() +
                         Sos() + Bits("00001 1  11  00011 111") + Eoi;
    // After 129 the bits 11000 are no code, so two are skipped and 129 is repeated. Then +7 gives
    // 136, which also fills the two samples missing at the end.
    EXPECT_EQ(Decode(stream, {5, 1, 1, 8}, options), (Samples{129, 129, 136, 136, 136}));
    EXPECT_EQ(warnings, (Warnings{"Not a lossless JPEG file.", "Warning: unexpected marker 0xd3",
                                  "Corrupt JPEG Data: bad Huffman code - attempting recovery",
                                  "Corrupt JPEG Data: the scan ends before its last sample"}));
}

TEST(LosslessJpeg, BadStreamsGetTheirOwnErrors) {
    using enum CodecFault;
    const Bytes sof = Soi + Sof(8, 2, 2);
    const Bytes row = Bits("00000 00000");
    // Three zero bytes hold 24 bits, enough for four samples of five bits, so the first case
    // decodes and shows that the shared parts are not what fails in the others.
    const Bytes scan = Dht() + Sos() + Bytes(3) + Eoi;
    const std::pair<Bytes, std::optional<CodecFault>> cases[] = {
        {sof + scan, std::nullopt},
        {Bytes{0xFF}, NotJpegFile},
        {Soi + Eoi, EmptyJpegFile},
        {sof + Eoi, EmptyJpegFile},
        {Soi + Segment(0xC2, {}) + scan, CorruptJpegData},
        {Soi + Sof(8, 2, 0) + scan, EmptyJpegImage},
        {Soi + Sof(17, 2, 2) + scan, UnsupportedJpegPrecision},
        {Soi + Segment(0xC3, {8, 0, 2, 0, 2, 1}) + scan, BogusSofLength},
        {Soi + Segment(0xC3, {8, 0, 2, 0, 2, 1, 1, 0x21, 0}) + scan, DownsamplingUnsupported},
        {Soi + Sof(8, 4, 1) + scan, LayoutMismatch},
        {Soi + Sof(8, 2, 2, 3) + scan, LayoutMismatch},
        {Soi + Sof(12, 2, 2) + scan, LayoutMismatch},
        {sof + Segment(0xC4, Bytes(17, 17)) + scan, BogusDhtCounts},
        {sof + Dht(0x10) + scan, BogusDhtIndex},
        {sof + Segment(0xDD, {0}) + scan, BogusDriLength},
        {sof + Dht() + Segment(0xDA, {0, 1, 0, 0}), BogusSosLength},
        {sof + Dht() + Sos(1, 0, 9), InvalidSosComponent},
        {sof + Dht() + Sos(1, 0x10), UndefinedHuffmanTable},
        {sof + Dht() + Sos(1, 0xF0), UndefinedHuffmanTable},
        {sof + Dht() + Sos(1, 0, 1, 8) + Bytes(3) + Eoi, CorruptJpegData},
        {sof + Dht() + Sos() + Bits("00000 00000 11111 00000") + Eoi, CorruptJpegData},
        {sof + Segment(0xDD, {0, 1}) + scan, CorruptJpegData},
        {sof + Segment(0xDD, {0, 2}) + Dht() + Sos() + row + Bytes{0xFF, 0xD1} + row + Eoi, CorruptJpegData},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(FaultOf([&] { Decode(test.first, {2, 2, 1, 8}); }), test.second) << "case " << &test - cases;
    }
}

TEST(LosslessJpeg, AStreamCutOffBeforeItsLastSampleIsAnError) {
    const Bytes stream = Soi + Sof(8, 3, 1) + Dht() + Sos() + Bits("00111 1111111  00001 1  00001 0");
    EXPECT_EQ(Decode(stream, {3, 1, 1, 16}), (Samples{255, 256, 255}));
    // The full stream is left out of the loop. Losing just its last byte is already an error,
    // whereas a short scan closed by an end marker can be merely reported.
    for (auto end = stream.begin(); end != stream.end(); ++end) {
        EXPECT_TRUE(FaultOf([&] { Decode({stream.begin(), end}, {3, 1, 1, 16}); })) << end - stream.begin();
    }
}

}  // namespace
}  // namespace halvane::test
