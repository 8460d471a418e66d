/*
 * Turns one compressed frame into native samples, with a plug-in if one loads for the syntax and a
 * built-in decoder otherwise. DecompressFrame chooses, FetchFrame bundles the compressed bytes
 * with the layout, and one of the two DecodeWith overloads allocates the destination and runs the
 * decoder. Errors thrown by the built-in codecs are raised again as numbered ones. Decoding may
 * rewrite the owner's Photometric Interpretation, so the message is not read-only here.
 */
#include "pixel/decompress.h"

#include <algorithm>

#include "codec/jpeg.h"
#include "codec/lossless_jpeg.h"
#include "codec/rle.h"
#include "data/dicom_attributes.h"
#include "frame/error.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "frame/syntax_list.h"
#include "frame/uids.h"
#include "halvane_plugin.h"
#include "pixel/codec_fault.h"
#include "pixel/plugin.h"

namespace halvane {
namespace {

// The default of the setting of the same name: a list of prefixes in one string, which
// IsOldLosslessEncoder splits and compares without regard to case.
constexpr char OldLosslessUIDs[] = "99.99.123.42. 1.2.826.0.1.7519264.1.1.3.0.0.";

/// Up to this size, all frames together, an image is decoded from however few bytes, so that what a damaged one has
/// left can be seen.
constexpr std::uint64_t ModestImageSize = 32 << 20;

// Refers to the message and its pixels without owning them, so it must not outlive the call that
// decodes it.
struct CompressedFrame {
    CPixelData& pixels;
    CMessage& owner;
    const std::string& syntax;
    FrameLayout layout;
    CPixelBufferPtr source;
};

CompressedFrame FetchFrame(CPixelData& pixels, CMessage& owner, int frame) {
    const FrameLayout layout = owner.GetFrameLayout();
    if (layout.FrameSize() == 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    return {pixels, owner, pixels.StoredSyntax(), layout, pixels.GetCompressedFrame(owner, frame)};
}

void LogWarning(std::string_view text) {
    LogWrite(NoAssociation, LogLevel::Warnings, text);
}

void DecodeRle(const CompressedFrame& frame, std::span<std::uint8_t> destination) {
    RleDecode(frame.source->Bytes(), frame.layout, destination, &LogWarning);
}

JpegColour ColourOf(std::string_view photometric) {
    // Only the beginning is compared, so YBR_FULL and YBR_FULL_422 both count as YCbCr, while
    // MONOCHROME2 is left unspecified.
    if (StartsWithIgnoreCase(photometric, "RGB")) {
        return JpegColour::Rgb;
    }
    return StartsWithIgnoreCase(photometric, "YBR") ? JpegColour::YCbCr : JpegColour::Unspecified;
}

void DecodeJpeg(const CompressedFrame& frame, std::span<std::uint8_t> destination) {
    const bool forceRgb = GetRegFlag("ForceRGB", false) && frame.layout.samples == 3;
    JpegDecode(frame.source->Bytes(), frame.layout, destination,
               {.baseline = frame.syntax == uid::JPEGBaseline,
                .colour = forceRgb ? JpegColour::Rgb : ColourOf(frame.owner.GetPhotometric()),
                .bitsStored = frame.owner.GetUS(tag::BitsStored)});
    // Done after decoding, so that a frame that fails leaves the attributes alone. The coded value
    // is saved before it is overwritten; for later frames the owner already says RGB, and the
    // saved value stays.
    if (forceRgb && !EqualsIgnoreCase(frame.owner.GetPhotometric(), "RGB")) {
        frame.pixels.SetCodedPhotometric(frame.owner.GetPhotometric());
        frame.owner.AddString(tag::PhotometricInterpretation, "RGB");
    }
}

bool IsOldLosslessEncoder(std::string_view creator) {
    return std::ranges::any_of(SplitSyntaxList(GetRegString("OldLosslessUIDs", OldLosslessUIDs)),
                               [&](const std::string& prefix) { return StartsWithIgnoreCase(creator, prefix); });
}

void DecodeLosslessJpeg(const CompressedFrame& frame, std::span<std::uint8_t> destination) {
    LosslessJpegDecode(frame.source->Bytes(), frame.layout, destination,
                       {.oldEncoder = IsOldLosslessEncoder(frame.owner.ImplementationUID()),
                        .badCodeSkipBits = GetRegWord("BadJPEGSkipBits", 1),
                        .warn = &LogWarning});
}

// No sound stream gives more bytes for each of its own than these: RLE needs two bytes for a run of 128, lossless JPEG
// a bit for each sample, and lossy JPEG a bit for each block of 64 pixels of its most finely sampled component. No JPEG
// sample is wider than 16 bits, whatever Bits Allocated claims.
std::uint64_t RleRatio(const FrameLayout&) {
    return 128 / 2;
}

std::uint64_t JpegSampleSize(const FrameLayout& layout) {
    constexpr int WidestSample = 2;
    // An image that claims 32 bits allocated counts as 2 bytes, and one below 8 bits as at least
    // 1.
    return static_cast<std::uint64_t>(std::clamp(layout.BytesPerSample(), 1, WidestSample));
}

std::uint64_t LosslessJpegRatio(const FrameLayout& layout) {
    // Eight samples from a byte: 8 for 8-bit samples, 16 for 16-bit ones.
    return 8 * JpegSampleSize(layout);
}

std::uint64_t LossyJpegRatio(const FrameLayout& layout) {
    constexpr std::uint64_t PixelsPerBlock = 64;
    // With three 8-bit samples, a byte may stand for 8 blocks of 64 pixels, at 3 bytes each: 1536.
    return 8 * PixelsPerBlock * JpegSampleSize(layout) * static_cast<std::uint64_t>(std::max(layout.samples, 1));
}

// Ties a syntax to its decoder and to the bound that DecodeWith checks before it allocates. A new
// entry needs a ratio that no valid stream exceeds, or good images will be refused.
struct BuiltInDecoder {
    std::string_view syntax;
    void (*decode)(const CompressedFrame&, std::span<std::uint8_t>);
    std::uint64_t (*greatestRatio)(const FrameLayout&);
};

constexpr BuiltInDecoder BuiltInDecoders[] = {
    {uid::RLELossless, &DecodeRle, &RleRatio},
    {uid::JPEGBaseline, &DecodeJpeg, &LossyJpegRatio},
    {uid::JPEGExtended, &DecodeJpeg, &LossyJpegRatio},
    {uid::JPEGLossless, &DecodeLosslessJpeg, &LosslessJpegRatio},
    {uid::JPEGLosslessFirstOrder, &DecodeLosslessJpeg, &LosslessJpegRatio},
};

CPixelBufferPtr DecodeWith(const BuiltInDecoder& decoder, const CompressedFrame& frame) {
    // The allowance is shared out: each frame of a ten-frame image may take 3,355,443 bytes
    // whatever its compressed size.
    const std::uint64_t modestFrameSize = ModestImageSize / frame.owner.GetNumberOfFrames();
    const std::uint64_t mostFromSource = frame.source->Size() * decoder.greatestRatio(frame.layout);
    // Passing either limit is enough. A single RLE frame of 100,000 compressed bytes could yield
    // 6,400,000, but is still allowed the modest 33,554,432. The check comes before the
    // allocation, so that a few bytes with huge dimensions cannot claim the memory.
    if (frame.layout.FrameSize() > std::max(modestFrameSize, mostFromSource)) {
        ThrowDicomError(Error::ShortPixelData);
    }
    CPixelBufferPtr destination = CPixelBuffer::Allocate(frame.layout.FrameSize());
    try {
        decoder.decode(frame, destination->WritableBytes());
    } catch (const CodecError& error) {
        ThrowCodecFault(error);
    }
    return destination;
}

CPixelBufferPtr DecodeWith(const Plugin& plugin, const CompressedFrame& frame) {
    const FrameLayout& layout = frame.layout;
    // Zeroed, so that whatever the plug-in does not write reads as 0.
    CPixelBufferPtr destination = CPixelBuffer::AllocateZeroed(layout.FrameSize());
    const CDispPtr<DicomAttributes> attributes = Make<DicomAttributes>(&frame.owner);
    CallPlugin(plugin.Entry<DecompressFunc>(), frame.source->Bytes().data(), destination->WritableBytes().data(),
               static_cast<DWORD>(frame.source->Size()), layout.columns, layout.rows, layout.samples, layout.planar,
               layout.bitsAllocated, frame.syntax.c_str(), frame.owner.GetPhotometric().c_str(), frame.owner.IsSigned(),
               attributes.Get(), frame.owner.ImplementationUID().c_str());
    return destination;
}

const BuiltInDecoder* FindBuiltInDecoder(std::string_view syntax) {
    // The result points into the constant table, so it stays valid and needs no release.
    const auto decoder = std::ranges::find(BuiltInDecoders, syntax, &BuiltInDecoder::syntax);
    return decoder == std::end(BuiltInDecoders) ? nullptr : decoder;
}

}  // namespace

CPixelBufferPtr DecompressFrame(CPixelData& pixels, CMessage& owner, int frame) {
    const std::string_view syntax = pixels.StoredSyntax();
    // The plug-in is tried first, so it can take the place of a built-in decoder for the same
    // syntax.
    if (const Plugin plugin = LoadPlugin("Decompress", syntax)) {
        return DecodeWith(plugin, FetchFrame(pixels, owner, frame));
    }
    const BuiltInDecoder* const decoder = FindBuiltInDecoder(syntax);
    // Checked before FetchFrame, so that an unsupported syntax is reported without fetching any
    // compressed data.
    if (!decoder) {
        ThrowDicomError(Error::UnsupportedTransferSyntax, syntax);
    }
    return DecodeWith(*decoder, FetchFrame(pixels, owner, frame));
}

bool CanDecompress(std::string_view syntax) {
    // The order differs from DecompressFrame, but the answer does not, and a syntax in the table
    // needs no plug-in loaded.
    return FindBuiltInDecoder(syntax) || LoadPlugin("Decompress", syntax);
}

}  // namespace halvane
