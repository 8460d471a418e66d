/*
 * Checks the RLE encoder and decoder against streams laid out by hand. Stream puts a 64-byte
 * header of segment count and offsets before the given segments, and the tests compare the result
 * with what Encode writes or hand it to Decode. Round trips cover a range of layouts, and the
 * remaining tests cover damaged, mispacked and impossible streams.
 */
#include "codec/rle.h"

#include <gmock/gmock.h>

#include <cstring>
#include <numeric>
#include <random>

#include "codec/fault_of.h"

namespace halvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ElementsAre;

constexpr std::size_t HeaderSize = 64;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes whole;
    for (const Bytes& part : parts) {
        whole.insert(whole.end(), part.begin(), part.end());
    }
    return whole;
}

Bytes Counting(std::uint8_t first, std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

Bytes Stream(const std::vector<Bytes>& segments) {
    Bytes stream(HeaderSize);
    stream[0] = static_cast<std::uint8_t>(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The offset is the size before the segment is added, so it counts from the start of the
        // header. Fifteen offsets fit after the count; a sixteenth would land past the header.
        const auto offset = static_cast<std::uint32_t>(stream.size());
        std::memcpy(&stream[4 + 4 * i], &offset, sizeof offset);
        stream = Join({stream, segments[i]});
    }
    return stream;
}

Bytes Encode(const Bytes& frame, const FrameLayout& layout) {
    Bytes stream(7, 0xEE);
    RleEncode(frame, layout, stream);
    return stream;
}

Bytes Decode(const Bytes& stream, const FrameLayout& layout, const WarningSink& warn = nullptr) {
    // Filling with 0xEE proves that zeros in a result were written by the decoder.
    Bytes frame(layout.FrameSize(), 0xEE);
    RleDecode(stream, layout, frame, warn);
    return frame;
}

// A control byte above 0x80 repeats the next byte 257 minus itself times, so 300 sevens become
// 128, 128 and 44. One below 0x80 is followed by itself plus one literal bytes, and 0x80 pads a
// segment to an even length. Runs stop at the end of a row. A literal may take 127 bytes if they
// finish the row, but 128 are cut into 126 and 2.
TEST(Rle, CutsRowsIntoRuns) {
    const struct {
        Bytes frame;
        int rows;
        Bytes segment;
    } cases[] = {
        {Bytes(300, 7), 1, {0x81, 7, 0x81, 7, 0xD5, 7}},
        {Bytes(129, 7), 1, {0x81, 7, 0, 7}},
        {Bytes(4, 7), 2, {0xFF, 7, 0xFF, 7}},
        {Bytes(2, 7), 2, {0, 7, 0, 7}},
        {{1, 2, 2, 3, 4, 5}, 1, {0, 1, 0xFF, 2, 2, 3, 4, 5}},
        {{1, 2}, 1, {1, 1, 2, 0x80}},
        {Counting(0, 127), 1, Join({{126}, Counting(0, 127)})},
        {Counting(0, 128), 1, Join({{125}, Counting(0, 126), {1, 126, 127}})},
        {Join({Counting(0, 127), {126}}), 1, Join({{125}, Counting(0, 126), {0xFF, 126, 0x80}})},
        {Counting(0, 256), 1,
         Join({{125}, Counting(0, 126), {125}, Counting(126, 126), {3, 252, 253, 254, 255, 0x80}})},
    };
    for (const auto& [frame, rows, segment] : cases) {
        EXPECT_EQ(Encode(frame, {.columns = static_cast<int>(frame.size()) / rows, .rows = rows}), Stream({segment}));
    }
}

TEST(Rle, OrdersSegmentsBySampleWithTheHighByteFirst) {
    // In both layouts the first sample is the bytes 1 and 2, low byte first, so its high byte 2
    // fills the first segment.
    const Bytes stream = Stream({{0xFF, 2}, {0xFF, 1}, {0xFF, 4}, {0xFF, 3}, {0xFF, 6}, {0xFF, 5}});
    for (const bool planar : {false, true}) {
        const FrameLayout layout{.columns = 2, .rows = 1, .samples = 3, .bitsAllocated = 16, .planar = planar};
        const Bytes frame = planar ? Bytes{1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6} : Join({Counting(1, 6), Counting(1, 6)});
        EXPECT_EQ(Encode(frame, layout), stream);
        EXPECT_EQ(Decode(stream, layout), frame);
    }
}

TEST(Rle, EveryLayoutSurvivesARoundTrip) {
    std::mt19937 random;
    for (const auto& [columns, rows] : {std::pair{1, 1}, {1, 37}, {16, 2}, {33, 3}, {301, 29}}) {
        for (const int bits : {8, 12, 32}) {
            for (const auto& [samples, planar] : {std::pair{1, false}, {2, false}, {3, false}, {3, true}}) {
                const FrameLayout layout{columns, rows, samples, bits, planar};
                Bytes frame;
                while (frame.size() < layout.FrameSize()) {
                    frame.insert(frame.end(), random() % 200 == 0 ? random() % 900 : 1, random() % 9);
                }
                frame = {frame.begin(), frame.begin() + layout.FrameSize()};
                EXPECT_TRUE(Decode(Encode(frame, layout), layout) == frame)
                    << columns << " x " << rows << " x " << samples << " x " << bits << ", planar " << planar;
            }
        }
    }
}

TEST(Rle, DecodesWhatADamagedSegmentHoldsAndZeroesTheRest) {
    const FrameLayout layout{.columns = 2, .rows = 2};
    EXPECT_THAT(Decode(Stream({{0x80, 0, 1, 0x80, 0xFE, 2}}), layout), ElementsAre(1, 2, 2, 2));
    // The run of 128 is clipped to the three bytes that the frame still has room for.
    EXPECT_THAT(Decode(Stream({{0, 1, 0x81, 2}}), layout), ElementsAre(1, 2, 2, 2));
    EXPECT_THAT(Decode(Stream({{3, 1, 2}}), layout), ElementsAre(1, 2, 0, 0));
    EXPECT_THAT(Decode(Stream({{0, 1, 0xFE}}), layout), ElementsAre(1, 0, 0, 0));

    Bytes wildOffset = Stream({{0xFD, 1}});
    // Sets the top byte of the first offset, which then points far past the end of the stream.
    wildOffset[7] = 0xFF;
    EXPECT_THAT(Decode(wildOffset, layout), ElementsAre(0, 0, 0, 0));

    // The first segment holds one high byte where two are needed. Decoding runs on into the next
    // segment, whose run of 2s supplies the other, and then reads the low bytes from that same
    // run.
    const Bytes shortFirstSegment = Stream({{0, 1}, {0xFF, 2}});
    EXPECT_THAT(Decode(shortFirstSegment, {.columns = 2, .rows = 1, .bitsAllocated = 16}), ElementsAre(2, 1, 2, 2));
}

TEST(Rle, RescuesWordsPackedIntoOneSegment) {
    // A 16-bit sample calls for two segments, but here one literal holds the bytes in frame order.
    const Bytes stream = Stream({Join({{5}, Counting(1, 6)})});
    testing::MockFunction<void(std::string_view)> warn;
    EXPECT_CALL(warn, Call(testing::HasSubstr("attempting rescue")));
    EXPECT_THAT(Decode(stream, {.columns = 1, .rows = 1, .bitsAllocated = 16}, warn.AsStdFunction()),
                ElementsAre(1, 2));
    EXPECT_THAT(Decode(stream, {.columns = 1, .rows = 1, .samples = 3, .bitsAllocated = 16}),
                ElementsAre(1, 2, 3, 4, 0, 0));
}

TEST(Rle, RefusesAWrongOrImpossibleNumberOfSegments) {
    const FrameLayout words{.columns = 1, .rows = 1, .bitsAllocated = 16};
    const FrameLayout sixteenBytes{.columns = 1, .rows = 1, .samples = 4, .bitsAllocated = 32};
    EXPECT_EQ(FaultOf([&] { Decode(Stream({{0, 1}, {0, 2}, {0, 3}}), words); }), CodecFault::RleSegmentCount);
    EXPECT_EQ(FaultOf([&] { Decode({2, 0, 0, 0, 64}, words); }), CodecFault::RleSegmentCount);
    // Sixteen bytes per pixel need sixteen segments, one more than the header has offsets for. The
    // 100 bytes given are enough for a full header, so it is the count that is refused.
    EXPECT_EQ(FaultOf([&] { Decode(Join({{16}, Bytes(99)}), sixteenBytes); }), CodecFault::RleSegmentCount);
    EXPECT_EQ(FaultOf([&] { Encode(Bytes(16), sixteenBytes); }), CodecFault::RleSegmentCount);
}

}  // namespace
}  // namespace halvane::test
