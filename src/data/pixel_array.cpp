#include "data/pixel_array.h"

#include <limits>

#include "codec/bytes.h"
#include "data/variant_arrays.h"
#include "frame/error.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

VARTYPE SampleType(const FrameLayout& layout) {
    switch (layout.BytesPerSample()) {
        case 1:
            return VT_UI1;
        case 2:
            return VT_I2;
        case 4:
            return VT_I4;
        default:
            ThrowDicomError(Error::UnsupportedConversion);
    }
}

/// `makeArray` is given the number of frames, and makes an array of exactly their size.
Variant CollectFrames(CPixelData& pixels, CMessage& owner, const auto& makeArray) {
    // Both ends come first, so that no memory is taken on the word of Rows, Columns and Number of Frames alone.
    const CPixelBufferPtr first = pixels.PeekFrame(owner, 1);
    // Frames of no bytes make an empty array however many they are, and counting them could take for ever.
    const int count = first->Bytes().empty() ? 1 : owner.GetNumberOfFrames();
    const CPixelBufferPtr last = count == 1 ? first : pixels.PeekFrame(owner, count);
    if (first->Bytes().size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / count)) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }

    Variant array = makeArray(static_cast<std::size_t>(count));
    const SafeArray contents(array);
    std::span<std::uint8_t> rest = contents.Bytes();
    for (int number = 1; number <= count; ++number) {
        const CPixelBufferPtr frame = number == 1 ? first : number == count ? last : pixels.PeekFrame(owner, number);
        rest = CopyBytes(frame->Bytes(), rest);
    }
    return array;
}

bool IsPixelArray(const SafeArray& array) {
    const VARTYPE type = array.ElementType();
    return array.Dimensions() >= 1 && array.Dimensions() <= 3 && (type == VT_UI1 || type == VT_I2 || type == VT_I4);
}

}  // namespace

Variant PixelsToSampleArray(CPixelData& pixels, CMessage& owner) {
    const std::scoped_lock lock(owner.Lock());
    const FrameLayout layout = owner.GetFrameLayout();
    const std::size_t width = static_cast<std::size_t>(layout.columns) * (layout.planar ? 1 : layout.samples);
    const std::size_t height = static_cast<std::size_t>(layout.rows) * (layout.planar ? layout.samples : 1);
    return CollectFrames(pixels, owner, [&](std::size_t frames) {
        return MakeArray(SampleType(layout), {{.count = width}, {.count = height}, {.count = frames}});
    });
}

Variant PixelsToByteArray(CPixelData& pixels, CMessage& owner, long lowerBound) {
    const std::scoped_lock lock(owner.Lock());
    const auto frameSize = static_cast<std::size_t>(owner.GetFrameLayout().FrameSize());
    return CollectFrames(pixels, owner, [&](std::size_t frames) {
        return MakeArray(VT_UI1, {{lowerBound, frameSize * frames}});
    });
}

CPixelBufferPtr PixelsFromArray(const Variant& value) {
    if (!value.IsArray() || !IsPixelArray(SafeArray(value))) {
        ThrowDicomError(Error::InvalidPixelArray);
    }
    const SafeArray array(value);
    const auto extent = [&](int dimension) {
        return dimension <= array.Dimensions() ? OneBasedExtent(array, dimension) : ArrayExtent{.count = 1};
    };
    const ArrayExtent columns = extent(1);
    const ArrayExtent rows = extent(2);
    const ArrayExtent frames = extent(3);
    if (columns.count == 0 || rows.count == 0 || frames.count == 0) {
        ThrowDicomError(Error::InvalidPixelArray);
    }

    const std::size_t itemSize = VariantValueSize(array.ElementType());
    const std::size_t rowSize = columns.count * itemSize;
    CPixelBufferPtr pixels = CPixelBuffer::Allocate(rowSize * rows.count * frames.count);
    std::span<std::uint8_t> rest = pixels->WritableBytes();
    for (std::size_t z = frames.first; z < frames.End(); ++z) {
        for (std::size_t y = rows.first; y < rows.End(); ++y) {
            const std::size_t start = (z * rows.End() + y) * columns.End() + columns.first;
            rest = CopyBytes(array.Bytes().subspan(start * itemSize, rowSize), rest);
        }
    }
    return pixels;
}

}  // namespace halvane
