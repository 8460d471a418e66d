/*
 * Picks the encoder for a transfer syntax, a plug-in before any built-in codec, and fits the RLE,
 * lossless JPEG and lossy JPEG codecs to one interface. For lossy JPEG, Prepare has to run before
 * Encode: it rewrites the description in `copy`, from which the frame layout is then read, and it
 * settles the colour option that the encoder keeps. The built-in encoders share one Encode, which
 * turns single-bit images away and translates codec errors, and each supplies only its own
 * compression step.
 */
#include "pixel/frame_encoder.h"

#include <algorithm>

#include "codec/jpeg.h"
#include "codec/lossless_jpeg.h"
#include "codec/rle.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "pixel/codec_fault.h"

namespace halvane {
namespace {

constexpr std::uint32_t DefaultJpegQuality = 95;

// Encode is final, so a derived codec cannot skip the check or the error translation. The default
// Prepare asks for nothing: no rendering, no derivation text and no scaling.
class BuiltInEncoder : public FrameEncoder {
public:
    Preparation Prepare(CMessage&, CMessage&) override { return {}; }

    void Encode(std::span<const std::uint8_t> frame, CMessage& copy, std::vector<std::uint8_t>& output) final {
        if (copy.GetBitsAllocated() == 1) {  // frames have a byte for each sample, which no reader would expect
            ThrowDicomError(Error::UnsupportedConversion);
        }
        try {
            Compress(frame, copy, output);
        } catch (const CodecError& error) {
            ThrowCodecFault(error);
        }
    }

private:
    virtual void Compress(std::span<const std::uint8_t> frame, const CMessage& copy,
                          std::vector<std::uint8_t>& output) const = 0;
};

class RleEncoder final : public BuiltInEncoder {
    void Compress(std::span<const std::uint8_t> frame, const CMessage& copy,
                  std::vector<std::uint8_t>& output) const override {
        RleEncode(frame, copy.GetFrameLayout(), output);
    }
};

class LosslessJpegEncoder final : public BuiltInEncoder {
public:
    explicit LosslessJpegEncoder(bool firstOrderOnly) : firstOrderOnly_(firstOrderOnly) {}

private:
    // With 12 bits stored in 16, a single frame is coded with 12 bits, and each frame of a
    // multi-frame image with 16.
    void Compress(std::span<const std::uint8_t> frame, const CMessage& copy,
                  std::vector<std::uint8_t>& output) const override {
        // All frames need one precision, and any that is yet to come may use the bits above Bits Stored.
        const int bits = copy.GetNumberOfFrames() > 1 ? copy.GetBitsAllocated() : copy.GetBitsStored();
        LosslessJpegEncode(frame, copy.GetFrameLayout(), {.bitsStored = bits, .firstOrderOnly = firstOrderOnly_},
                           output);
    }

    bool firstOrderOnly_;
};

/// The colour models that JPEG has no use for, and the render core can turn into RGB.
bool NeedsRendering(std::string_view photometric) {
    return EqualsIgnoreCase(photometric, "PALETTE COLOR") || EqualsIgnoreCase(photometric, "YBR_ICT") ||
           EqualsIgnoreCase(photometric, "YBR_RCT");
}

// High Bit is one below Bits Stored, as it counts from zero: 12 stored bits give 11. The three
// attributes change together so that they go on agreeing.
void DescribeUnsigned(CMessage& copy, int bitsStored) {
    copy.AddUS(tag::BitsStored, bitsStored);
    copy.AddUS(tag::HighBit, bitsStored - 1);
    copy.AddUS(tag::PixelRepresentation, 0);
}

class LossyJpegEncoder final : public BuiltInEncoder {
public:
    LossyJpegEncoder(bool baseline, const Variant& quality)
        : options_{.quality = JpegQuality(quality), .forceBaseline = baseline} {}

    // An image is either rendered to 8-bit RGB or keeps its model and has its values fitted. The
    // caller learns of the first through `photometric` and of the second through `scaling`.
    Preparation Prepare(CMessage& copy, CMessage& source) override {
        Preparation preparation{.derivation = "Lossy JPEG"};
        if (NeedsRendering(copy.GetPhotometric())) {
            preparation.photometric = "RGB";
            copy.AddString(tag::PhotometricInterpretation, "RGB");
            copy.AddUS(tag::SamplesPerPixel, 3);
            copy.AddUS(tag::BitsAllocated, 8);
            DescribeUnsigned(copy, 8);
        } else {
            preparation.scaling = FitValues(copy, source);
        }
        // A rendered palette image comes here too, since the copy has just been given three
        // samples. Its frames are still asked for as RGB, while the copy ends up described as
        // YBR_FULL_422.
        if (copy.GetSamplesPerPixel() != 1) {
            ChooseColour(copy);
        }
        return preparation;
    }

private:
    std::optional<ValueScaling> FitValues(CMessage& copy, CMessage& source) const {
        // Looks at the source, and only for images that keep their model. A 16-bit palette image
        // is rendered to 8 bits and never reaches this test.
        if (options_.forceBaseline && source.GetBitsAllocated() != 8) {
            ThrowDicomError(Error::BaselineNeeds8Bits);
        }
        const StoredBits format = GetScalableBits(source);
        if (format.allocated == 8 && format.IsWhole()) {
            return std::nullopt;
        }
        // Unscaled values keep a smaller Bits Stored, and scaled ones fill the precision. In 16
        // allocated bits, 10 stored bits stay 10 under an identity scaling, but become 12 under
        // any other.
        const int precision = format.allocated == 8 ? 8 : 12;
        const ValueScaling scaling = FitIntoBits(source, precision);
        DescribeUnsigned(copy, scaling.IsIdentity() ? std::min(format.stored, precision) : precision);
        return scaling;
    }

    /// The stream is YCbCr 4:2:2 whatever the frames are, and has to be called so (PS3.5 8.2.1).
    void ChooseColour(CMessage& copy) {
        // Read before the attribute is overwritten below, as the old name tells what the frames
        // hold. RGB leaves the colour option at its default, YBR models switch it to YCbCr, and
        // any other model with several samples is refused.
        const std::string photometric = copy.GetPhotometric();
        if (StartsWithIgnoreCase(photometric, "YBR")) {
            options_.colour = JpegColour::YCbCr;
        } else if (!EqualsIgnoreCase(photometric, "RGB")) {
            ThrowDicomError(Error::InvalidJpegColourSpace, photometric);
        }
        const bool partial = StartsWithIgnoreCase(photometric, "YBR_PARTIAL");
        copy.AddString(tag::PhotometricInterpretation, partial ? "YBR_PARTIAL_422" : "YBR_FULL_422");
    }

    void Compress(std::span<const std::uint8_t> frame, const CMessage& copy,
                  std::vector<std::uint8_t>& output) const override {
        JpegEncode(frame, copy.GetFrameLayout(), options_, output);
    }

    JpegEncodeOptions options_;
};

}  // namespace

// A given value counts only if it converts to a short. An empty or unconvertible one falls back to
// the setting, and that to 95.
int JpegQuality(const Variant& given) {
    const std::optional<short> quality = given.IsEmpty() ? std::nullopt : given.TryAs<short>();
    return quality ? *quality : static_cast<int>(GetRegWord("JpegQuality", DefaultJpegQuality));
}

std::unique_ptr<FrameEncoder> MakeFrameEncoder(const std::string& syntax, const Variant& quality) {
    // Asked first, so a plug-in that the settings name takes over even a syntax that has a
    // built-in encoder.
    if (std::unique_ptr<FrameEncoder> plugin = FindCompressPlugin(syntax, quality)) {
        return plugin;
    }
    if (syntax == uid::RLELossless) {
        return std::make_unique<RleEncoder>();
    }
    if (syntax == uid::JPEGLossless || syntax == uid::JPEGLosslessFirstOrder) {
        return std::make_unique<LosslessJpegEncoder>(syntax == uid::JPEGLosslessFirstOrder);
    }
    // One class serves both syntaxes. Only the baseline one sets the flag that limits the source
    // to 8 allocated bits.
    if (syntax == uid::JPEGBaseline || syntax == uid::JPEGExtended) {
        return std::make_unique<LossyJpegEncoder>(syntax == uid::JPEGBaseline, quality);
    }
    ThrowDicomError(Error::UnsupportedTransferSyntax, syntax);
}

}  // namespace halvane
