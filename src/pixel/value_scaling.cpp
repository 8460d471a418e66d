#include "pixel/value_scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/bytes.h"
#include "frame/error.h"
#include "frame/settings.h"
#include "frame/uids.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

/// The attributes whose value is a stored value.
constexpr Tag StoredValueTags[] = {
    tag::SmallestImagePixelValue,   tag::LargestImagePixelValue, tag::SmallestPixelValueInSeries,
    tag::LargestPixelValueInSeries, tag::PixelPaddingValue,      tag::PixelPaddingRangeLimit,
};

struct Extremes {
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();

    template <class Sample>
    void Include(std::span<const Sample> samples, const StoredBits& format) {
        for (const Sample sample : samples) {
            const auto value = static_cast<int>(format.ValueOf(sample));
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
};

Extremes ExtremesOf(CMessage& image, const StoredBits& format) {
    const SmartPtr<CPixelData> pixels = image.GetPixelData();
    Extremes extremes;
    for (int done = 0, frames = image.GetNumberOfFrames(); done < frames; ++done) {
        const CPixelBufferPtr frame = pixels->PeekFrame(image, done + 1);
        if (frame->Size() == 0) {
            ThrowDicomError(Error::BadPixelData);
        }
        if (format.allocated == 8) {
            extremes.Include(frame->Bytes(), format);
        } else {
            extremes.Include(frame->Samples<std::uint16_t>(), format);
        }
    }
    return extremes;
}

/// Six decimal places, unless they would spoil a number as small as the slopes of PET are.
void AddDecimal(CMessage& message, Tag tag, double value) {
    constexpr double SmallestInSixPlaces = 0.01;
    if (value != 0 && std::abs(value) < SmallestInSixPlaces) {
        message.AddString(tag, Format("%.6e", value));
    } else {
        message.AddDouble(tag, value);
    }
}

/// A table, or the slope and intercept that an enhanced image keeps in its functional groups.
bool HasFixedModalityTransform(const CMessage& image) {
    const auto inFirstItemOf = [&](Tag groups) {
        const SmartPtr<CMessage> item = image.GetSequenceItem(groups);
        return item && item->Has(tag::PixelValueTransformationSequence);
    };
    return image.Has(tag::ModalityLUTSequence) || inFirstItemOf(tag::SharedFunctionalGroupsSequence) ||
           inFirstItemOf(tag::PerFrameFunctionalGroupsSequence);
}

/// A VOI LUT cannot be moved as a window can, so the values are moved back for it.
bool WantsRescale(const CMessage& image) {
    const bool hasUseForOne = image.GetRescale() != Rescale{} || image.GetSequenceItem(tag::VOILUTSequence) ||
                              image.GetString(tag::SOPClassUID) == uid::CTImageStorage;
    return hasUseForOne && GetRegFlag("RescaleCTs", true);
}

void UndoInRescale(CMessage& copy, const Rescale& rescale, const ValueScaling& scaling) {
    const double slope = rescale.slope / scaling.scale;
    AddDecimal(copy, tag::RescaleSlope, slope);
    AddDecimal(copy, tag::RescaleIntercept, rescale.intercept - scaling.offset * slope);
}

void MoveWindow(CMessage& copy, const ValueScaling& scaling) {
    const SmartPtr<CDataElement> centre = copy.GetAttribute(tag::WindowCenter);
    const SmartPtr<CDataElement> width = copy.GetAttribute(tag::WindowWidth);
    if (centre->GetVM() > 0 && width->GetVM() > 0) {
        copy.AddDouble(tag::WindowCenter, scaling.Unclamped(centre->GetValueDouble(1)));
        copy.AddDouble(tag::WindowWidth, width->GetValueDouble(1) * scaling.scale);
    }
}

/// One that falls outside the new range would be taken for a value that pixels have, and is dropped.
void MoveStoredValue(CMessage& copy, Tag tag, bool isSigned, const ValueScaling& scaling) {
    const SmartPtr<CDataElement> element = copy.GetAttribute(tag);
    if (element->CountOf<std::uint16_t>() == 0) {
        return;
    }
    const int value = isSigned ? element->GetBinary<std::int16_t>() : element->GetBinary<std::uint16_t>();
    const auto moved = static_cast<std::uint16_t>(scaling.Apply(value));
    if (std::abs(scaling.Unclamped(value) - moved) < 2) {
        copy.SetAttribute(Make<CDataElement>(tag, VR::US, std::string(AsText(BytesOf(moved)))));
    } else {
        copy.RemoveAttribute(tag);
    }
}

}  // namespace

StoredBits GetScalableBits(const CMessage& image) {
    const int allocated = image.GetBitsAllocated();
    if (allocated < 8 || allocated > 16) {
        ThrowDicomError(Error::UnsupportedConversion);
    }
    return StoredBits::Of(image);
}

int ValueScaling::Apply(int value) const {
    return static_cast<int>(std::clamp<double>(Unclamped(value), 0, highest));
}

ValueScaling FitIntoBits(CMessage& image, int bits) {
    const StoredBits format = GetScalableBits(image);
    const int count = 1 << bits;
    const int middle = count / 2;
    ValueScaling scaling{.highest = count - 1};
    if (!format.isSigned && format.stored <= bits) {
        return scaling;
    }
    if (image.GetSamplesPerPixel() != 1) {  // colour has no rescale to undo a stretch: white stays white
        scaling.scale = std::ldexp(1, std::min(0, bits - format.stored));
        return scaling;
    }
    const auto [lowest, highest] = ExtremesOf(image, format);
    if (lowest >= 0 && highest < count) {
        return scaling;
    }
    if (lowest >= -middle && highest < middle) {
        scaling.offset = middle;
    } else {
        scaling.scale = lowest == highest ? 1 : static_cast<double>(count) / (highest - lowest);
        scaling.offset = middle - (highest + lowest) * scaling.scale / 2;
    }
    return scaling;
}

void DescribeScaledValues(CMessage& copy, const CMessage& source, const ValueScaling& scaling) {
    copy.AddUS(tag::PixelRepresentation, 0);
    for (const Tag tag : StoredValueTags) {
        MoveStoredValue(copy, tag, source.IsSigned(), scaling);
    }
    if (scaling.IsIdentity()) {
        return;
    }
    if (HasFixedModalityTransform(copy)) {
        ThrowDicomError(Error::CannotScaleModalityLut);
    }
    if (WantsRescale(source)) {
        UndoInRescale(copy, source.GetRescale(), scaling);
    } else {
        MoveWindow(copy, scaling);
    }
}

ValueMap::ValueMap(const CMessage& image, ValueScaling scaling) {
    const StoredBits format = GetScalableBits(image);
    bytes_ = format.allocated / 8;
    table_.resize(std::size_t{1} << 8 * bytes_);
    scaling.highest = std::min(scaling.highest, static_cast<int>(table_.size()) - 1);
    for (unsigned sample = 0; sample < table_.size(); ++sample) {
        table_[sample] = static_cast<std::uint16_t>(scaling.Apply(static_cast<int>(format.ValueOf(sample))));
    }
}

CPixelBufferPtr ValueMap::Apply(const CPixelBuffer& frame) const {
    CPixelBufferPtr result = CPixelBuffer::Allocate(frame.Size());
    const auto lookUp = [this]<class Sample>(Sample sample) { return static_cast<Sample>(table_[sample]); };
    if (bytes_ == 1) {
        std::ranges::transform(frame.Bytes(), result->WritableBytes().begin(), lookUp);
    } else {
        std::ranges::transform(frame.Samples<std::uint16_t>(), result->WritableSamples<std::uint16_t>().begin(),
                               lookUp);
    }
    return result;
}

}  // namespace halvane
