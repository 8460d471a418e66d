/*
 * Hands each call to the 8-bit or the 12-bit build of libjpeg. Frames of 16-bit samples go to the
 * 12-bit one, unless `baseline` is set for decoding, while a stream's layout and colour are read
 * with the 8-bit one. To decode or encode, samples must have one or two bytes, or the call throws
 * before it reaches the library.
 */
#include "codec/jpeg.h"

#include "codec/jpeg_build.h"

namespace halvane {
namespace {

bool HasWordSamples(const FrameLayout& layout) {
    if (layout.BytesPerSample() != 1 && layout.BytesPerSample() != 2) {
        throw CodecError(CodecFault::LayoutMismatch);
    }
    return layout.BytesPerSample() == 2;
}

}  // namespace

void JpegDecode(std::span<const std::uint8_t> source, const FrameLayout& layout, std::span<std::uint8_t> frame,
                const JpegDecodeOptions& options) {
    if (HasWordSamples(layout) && !options.baseline) {
        JpegBuild<12>::Decode(source, layout, frame, options);
    } else {
        JpegBuild<8>::Decode(source, layout, frame, options);
    }
}

FrameLayout ReadJpegLayout(std::span<const std::uint8_t> source) {
    return JpegBuild<8>::ReadLayout(source);
}

JpegColourCoding ReadJpegColour(std::span<const std::uint8_t> source) {
    return JpegBuild<8>::ReadColour(source);
}

void JpegEncode(std::span<const std::uint8_t> frame, const FrameLayout& layout, const JpegEncodeOptions& options,
                std::vector<std::uint8_t>& output) {
    output.clear();
    if (HasWordSamples(layout)) {
        JpegBuild<12>::Encode(frame, layout, options, output);
    } else {
        JpegBuild<8>::Encode(frame, layout, options, output);
    }
    // DICOM fragments have an even length, whereas a picture file is left as the library ends it.
    if (output.size() % 2 != 0 && !options.jfif) {
        output.push_back(0);
    }
}

}  // namespace halvane
