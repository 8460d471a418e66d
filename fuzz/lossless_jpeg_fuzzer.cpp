#include <cstdlib>

#include "codec/byte_reader.h"
#include "codec/lossless_jpeg.h"

// An input is columns, rows, flags and a number of bits, one byte each, and then data. The data are decoded as a
// stream, and also taken as a frame, which must survive encoding. Its stream is then damaged and decoded, so that the
// search reaches the scan without a corpus.

namespace halvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

void DecodeAnything(std::span<const std::uint8_t> stream, const FrameLayout& layout,
                    const LosslessDecodeOptions& options) {
    Bytes frame(layout.FrameSize());
    try {
        LosslessJpegDecode(stream, layout, frame, options);
    } catch (const CodecError&) {
    }
}

Bytes EncodeFaithfully(std::span<const std::uint8_t> data, const FrameLayout& layout,
                       const LosslessEncodeOptions& options) {
    Bytes frame(data.begin(), data.end());
    frame.resize(layout.FrameSize());
    Bytes stream;
    LosslessJpegEncode(frame, layout, options, stream);
    Bytes decoded(frame.size());
    LosslessJpegDecode(stream, layout, decoded, {.warn = [](std::string_view) { std::abort(); }});
    if (decoded != frame) {
        std::abort();
    }
    return stream;
}

void Exercise(ByteReader input) {
    const int columns = input.U8() % 32 + 1;
    const int rows = input.U8() % 16 + 1;
    const std::uint8_t flags = input.U8();
    const std::uint8_t bits = input.U8();
    const FrameLayout layout{columns, rows, flags % 4 + 1, flags & 4 ? 16 : 8, (flags & 8) != 0};
    const LosslessDecodeOptions options{
        .oldEncoder = (flags & 16) != 0, .badCodeSkipBits = bits, .warn = [](std::string_view) {}};

    DecodeAnything(input.Rest(), layout, options);

    Bytes stream = EncodeFaithfully(input.Rest(), layout, {.bitsStored = bits, .firstOrderOnly = (flags & 32) != 0});
    for (int damages = flags >> 6; damages >= 0 && input.Remaining() >= 2; --damages) {
        const std::size_t at = input.U8() % stream.size();
        stream[at] = input.U8();
    }
    DecodeAnything(stream, layout, options);
}

}  // namespace
}  // namespace halvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4) {
        halvane::Exercise(halvane::ByteReader({data, size}));
    }
    return 0;
}
