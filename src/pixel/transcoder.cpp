#include "pixel/transcoder.h"

#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/converted_pixel_data.h"
#include "pixel/frame_encoder.h"
#include "pixel/lossy_marks.h"
#include "platform/text.h"

namespace halvane {
namespace {

/// Beside the syntax, what decides how a lossy copy comes out: the quality that the host gives a plug-in, or the one in
/// force for JPEG.
std::string QualityText(const Variant& given) {
    Variant text;
    if (!given.IsEmpty() && SUCCEEDED(given.ConvertTo(VT_BSTR, text, LOCALE_INVARIANT))) {
        return Narrow(ViewBstr(text.bstrVal));
    }
    return std::to_string(JpegQuality(given));
}

constexpr Tag PaletteTags[] = {
    tag::RedPaletteColorLookupTableDescriptor,
    tag::GreenPaletteColorLookupTableDescriptor,
    tag::BluePaletteColorLookupTableDescriptor,
    tag::PaletteColorLookupTableUID,
    tag::RedPaletteColorLookupTableData,
    tag::GreenPaletteColorLookupTableData,
    tag::BluePaletteColorLookupTableData,
    tag::SegmentedRedPaletteColorLookupTableData,
    tag::SegmentedGreenPaletteColorLookupTableData,
    tag::SegmentedBluePaletteColorLookupTableData,
};

bool IsBgr(const CMessage& message) {
    return EqualsIgnoreCase(message.GetPhotometric(), "BGR");
}

void RemoveFragmentPositions(CMessage& message) {
    message.RemoveAttribute(tag::ExtendedOffsetTable);
    message.RemoveAttribute(tag::ExtendedOffsetTableLengths);
}

/// Stored fragments go out under the colour model that they are coded in, whatever they have been decoded to.
SmartPtr<CMessage> AsStored(CMessage& message, const CPixelData& pixels) {
    if (pixels.CodedPhotometric().empty() || !EqualsIgnoreCase(message.GetPhotometric(), "RGB")) {
        return &message;
    }
    SmartPtr<CMessage> copy = Make<CMessage>();
    copy->SetAttributes(message.Snapshot());
    copy->AddString(tag::PhotometricInterpretation, pixels.CodedPhotometric());
    return copy;
}

/// Builds the converted copy of one data set.
class CTranscoder {
public:
    CTranscoder(CMessage& source, const Conversion& conversion, std::unique_ptr<FrameEncoder> encoder)
        : source_(source), conversion_(conversion), encoder_(std::move(encoder)) {}

    SmartPtr<CMessage> Convert();

private:
    void CopyForTranscoding();
    void CopyForDecoding();
    void ChangeModel(std::string_view photometric);
    void ChangeValues(const ValueScaling& scaling);

    CMessage& source_;
    const Conversion& conversion_;
    /// Null for a native syntax.
    std::unique_ptr<FrameEncoder> encoder_;
    SmartPtr<CMessage> copy_;
    FrameChanges changes_;
};

SmartPtr<CMessage> CTranscoder::Convert() {
    const bool transcoding = encoder_ && encoder_->TakesCompressedFrames();
    if (transcoding) {
        CopyForTranscoding();
    } else {
        CopyForDecoding();
    }
    const Preparation preparation = encoder_ ? encoder_->Prepare(*copy_, source_) : Preparation{};
    ChangeModel(preparation.photometric);
    if (preparation.scaling) {
        ChangeValues(*preparation.scaling);
    }
    const bool lossy = !preparation.derivation.empty();
    if (lossy) {
        RecordStoredCompression(*copy_, source_.GetPixelData()->StoredSyntax());
        // Without a class there is no instance to refer to, but the pixels are as lossy.
        const bool newInstance = conversion_.changeLossyUIDs && copy_->Has(tag::SOPClassUID);
        MarkAsLossy(
            *copy_, preparation.derivation,
            newInstance ? source_.LossyCopyUID(conversion_.targetSyntax, QualityText(conversion_.quality)) : "");
    }

    const SmartPtr<ConvertedPixelData> pixels =
        Make<ConvertedPixelData>(source_, conversion_.targetSyntax, std::move(changes_), std::move(encoder_), lossy);
    copy_->SetPixelData(pixels);
    if (pixels->IsCompressed()) {
        // What the encoder cannot take is so refused before anything has been written.
        const std::size_t length = pixels->EncodeFirstFrame(*copy_);
        if (lossy && !transcoding) {
            AddCompressionRatio(*copy_, static_cast<double>(copy_->GetFrameLayout().FrameSize()) / length,
                                LossyCompressionMethod(conversion_.targetSyntax));
        }
    }
    return copy_;
}

void CTranscoder::CopyForTranscoding() {
    const SmartPtr<CPixelData> pixels = source_.GetPixelData();
    copy_ = AsStored(source_, *pixels)->CopyWithoutPixelData();
    RemoveFragmentPositions(*copy_);
    if (pixels->StoredSyntax() == uid::MPEG2MainProfile) {
        copy_->AddString(tag::PhotometricInterpretation, "RGB");
        copy_->AddUS(tag::PlanarConfiguration, 0);
    }
}

void CTranscoder::CopyForDecoding() {
    if (source_.GetPixelData()->IsCompressed()) {
        source_.GetFrame(1);  // a decoder may change the attributes that describe its frames
    }
    copy_ = source_.CopyWithoutPixelData();
    DescribeDecodedFrames(*copy_);
    changes_.reverseSamples = IsBgr(source_);
    if (changes_.reverseSamples) {
        copy_->AddString(tag::PhotometricInterpretation, "RGB");
    }
    if (changes_.reverseSamples || source_.IsPlanar()) {
        copy_->AddUS(tag::PlanarConfiguration, 0);
    }
}

void CTranscoder::ChangeModel(std::string_view photometric) {
    if (StartsWithIgnoreCase(photometric, "MONO")) {
        changes_.render =
            MakeFrameRenderer(source_, copy_->GetBitsAllocated() <= 8 ? RenderedModel::Grey8 : RenderedModel::Grey16);
    } else if (EqualsIgnoreCase(photometric, "RGB")) {
        changes_.render = MakeFrameRenderer(source_, RenderedModel::Rgb);
        for (const Tag tag : PaletteTags) {
            copy_->RemoveAttribute(tag);
        }
        if (copy_->GetSamplesPerPixel() == 1) {
            copy_->RemoveAttribute(tag::PlanarConfiguration);
        } else {
            copy_->AddUS(tag::PlanarConfiguration, 0);
        }
    } else if (!photometric.empty()) {
        ThrowDicomError(Error::UnsupportedOutputPhotometric);
    }
}

void CTranscoder::ChangeValues(const ValueScaling& scaling) {
    changes_.values.emplace(changes_.render ? *copy_ : source_, scaling);
    DescribeScaledValues(*copy_, source_, scaling);
}

}  // namespace

SmartPtr<CMessage> ConvertPixelsForWrite(CMessage& message, const Conversion& conversion) {
    const std::scoped_lock lock(message.Lock());
    const SmartPtr<CPixelData> pixels = message.GetPixelData();
    if (!pixels || dynamic_cast<const ConvertedPixelData*>(pixels.Get())) {
        return &message;
    }
    const std::string& target = conversion.targetSyntax;
    const bool encapsulated = !IsNativeTransferSyntax(target);
    std::unique_ptr<FrameEncoder> encoder;
    if (encapsulated && pixels->IsCompressed()) {
        encoder = FindTranscodePlugin(pixels->StoredSyntax(), target, conversion.quality);
    }
    if (!encoder && CanWriteWithoutConversion(pixels->StoredSyntax(), target) && !IsBgr(message)) {
        return AsStored(message, *pixels);
    }
    // Before anything names the instance: a write that would stop at a missing frame must not begin.
    pixels->RequireFrames(message);
    if (!encoder && encapsulated) {
        encoder = MakeFrameEncoder(target, conversion.quality);
    }
    return CTranscoder(message, conversion, std::move(encoder)).Convert();
}

bool IsLossyCopy(const CMessage& written) {
    const SmartPtr<CPixelData> pixels = written.GetPixelData();
    const auto* converted = dynamic_cast<const ConvertedPixelData*>(pixels.Get());
    return converted && converted->IsLossy();
}

void DescribeDecodedFrames(CMessage& message) {
    RemoveFragmentPositions(message);
    // Decoded frames have chroma for every pixel, half of which the old name would have thrown away.
    if (EqualsIgnoreCase(message.GetPhotometric(), "YBR_FULL_422")) {
        message.AddString(tag::PhotometricInterpretation, "YBR_FULL");
    }
}

}  // namespace halvane
