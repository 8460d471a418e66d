/*
 * Turns the fuzzer's bytes into a frame, encodes it as JPEG, damages the stream and decodes the
 * result. The bytes are used up in a fixed order: layout, decoding options, encoding options,
 * texture and then damage, so moving a read changes what existing inputs mean. An input that ends
 * before the damage begins is dropped through EndOfInput.
 */
#include "codec/byte_reader.h"
#include "codec/jpeg.h"
#include "whole_frame.h"

// libjpeg gives the fuzzer no coverage to steer by, so an input does not spell a stream: it damages a sound one.

namespace halvane {
namespace {

// Members of a braced initialiser are evaluated in order, so each takes the next byte. A first
// byte of 40 gives 1 + 40 % 40 = 1 column, and 39 gives 40.
FrameLayout ChooseLayout(ByteReader& input) {
    return {.columns = 1 + input.U8() % 40,
            .rows = 1 + input.U8() % 40,
            .samples = input.U8() % 2 != 0 ? 3 : 1,
            .bitsAllocated = input.U8() % 2 != 0 ? 16 : 8,
            .planar = input.U8() % 2 != 0};
}

JpegColour ChooseColour(ByteReader& input) {
    return static_cast<JpegColour>(input.U8() % 3);
}

std::vector<std::uint8_t> Encode(ByteReader& input, const FrameLayout& layout) {
    const JpegEncodeOptions options{
        .quality = input.U8() % 101, .colour = ChooseColour(input), .jfif = input.U8() > 127};
    const std::size_t texture = input.U8();
    std::vector<std::uint8_t> frame(layout.FrameSize());
    // A texture of 0 makes a uniform frame, and other values make patterns that grow busier along
    // the frame.
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(i * i * texture >> 4);
    }
    std::vector<std::uint8_t> stream;
    JpegEncode(frame, layout, options, stream);
    return stream;
}

void Damage(ByteReader& input, std::vector<std::uint8_t>& stream) {
    // Each change takes three bytes, two for the place and one for the new value. Two left over
    // cut the stream short, possibly to nothing, and a single one is ignored.
    while (input.Remaining() >= 3) {
        const std::size_t at = input.U16() % stream.size();
        stream[at] = input.U8();
    }
    if (input.Remaining() == 2) {
        stream = {stream.begin(), stream.begin() + input.U16() % stream.size()};
    }
}

void Decode(std::span<const std::uint8_t> stream, const FrameLayout& layout, const JpegDecodeOptions& options) {
    RequireWholeFrame(layout, [&](std::vector<std::uint8_t>& frame) { JpegDecode(stream, layout, frame, options); });
}

}  // namespace
}  // namespace halvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvane;
    try {
        ByteReader input({data, size});
        const FrameLayout layout = ChooseLayout(input);
        const JpegDecodeOptions options{.colour = ChooseColour(input), .bitsStored = input.U8() % 17};
        std::vector<std::uint8_t> stream = Encode(input, layout);
        Damage(input, stream);
        Decode(stream, layout, options);
    } catch (const EndOfInput&) {
    } catch (const CodecError&) {
    }
    return 0;
}
