/*
 * Tests the RLE codec in both directions with one input. The first bytes choose a small layout;
 * the rest serves first as pixels that must survive encoding and decoding, then as a stream to
 * decode. EndOfInput and CodecError are ordinary outcomes, while a mismatch aborts.
 */
#include <algorithm>
#include <cstdlib>

#include "codec/byte_reader.h"
#include "codec/rle.h"
#include "whole_frame.h"

namespace halvane {
namespace {

// Uses six bytes, in the order written, since a braced list is evaluated from left to right. The
// largest frame is 600 x 12 x 4 x 4 = 115200 bytes.
FrameLayout ChooseLayout(ByteReader& input) {
    return {.columns = 1 + input.U16() % 600,
            .rows = 1 + input.U8() % 12,
            .samples = 1 + input.U8() % 4,
            .bitsAllocated = 8 * (1 + input.U8() % 4),
            .planar = input.U8() % 2 != 0};
}

/// Takes the bytes as a stream.
void Decode(std::span<const std::uint8_t> bytes, const FrameLayout& layout) {
    RequireWholeFrame(layout, [&](std::vector<std::uint8_t>& frame) { RleDecode(bytes, layout, frame); });
}

/// Takes the bytes as pixels.
void RoundTrip(std::span<const std::uint8_t> bytes, const FrameLayout& layout) {
    std::vector<std::uint8_t> frame(layout.FrameSize());
    // A short input leaves the end of the frame zero.
    std::copy_n(bytes.begin(), std::min(bytes.size(), frame.size()), frame.begin());
    std::vector<std::uint8_t> stream;
    RleEncode(frame, layout, stream);
    std::vector<std::uint8_t> decoded(frame.size());
    RleDecode(stream, layout, decoded);
    if (decoded != frame) {
        std::abort();
    }
}

}  // namespace
}  // namespace halvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvane;
    try {
        ByteReader input({data, size});
        const FrameLayout layout = ChooseLayout(input);
        RoundTrip(input.Rest(), layout);
        Decode(input.Rest(), layout);
    } catch (const EndOfInput&) {
    } catch (const CodecError&) {
    }
    return 0;
}
