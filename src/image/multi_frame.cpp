/*
 * Builds one multi-frame image from the first frames of several images. JoinAsFrames first checks
 * that all have pixels of the same layout, then gathers the decoded frames in a single buffer, and
 * only then copies the first image's attributes and overwrites those that describe the frames. The
 * order of the images is the order of the frames. A mismatch throws before the new image exists.
 */
#include "image/multi_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codec/bytes.h"
#include "frame/error.h"
#include "pixel/new_uid.h"
#include "pixel/pixel_data.h"
#include "pixel/transcoder.h"

namespace halvane {
namespace {

using Images = std::span<const SmartPtr<CMessage>>;

// A fixed pace of ten frames a second, whatever the sources say.
constexpr double FrameTimeMilliseconds = 100;

// Runs before any decoding, so a misfit is refused cheaply. It also establishes that there is
// pixel data, which JoinFirstFrames and JoinAsFrames then use without a test.
void RequireOneLayout(Images images) {
    for (const SmartPtr<CMessage>& image : images) {
        if (!image->GetPixelData()) {
            ThrowDicomError(Error::NoPixelData);
        }
        if (image->GetFrameLayout() != images.front()->GetFrameLayout() ||
            image->IsSigned() != images.front()->IsSigned()) {
            ThrowDicomError(Error::BadPixelData);
        }
    }
}

/// Single bits run on from frame to frame, the lowest of each byte first (PS3.5 8.1.1).
void PackBits(std::span<const std::uint8_t> samples, std::span<std::uint8_t> value, std::uint64_t bit) {
    for (const std::uint8_t sample : samples) {
        // Bits are set but never cleared, so the buffer must start zeroed. Bit 10 lands in byte 1,
        // at position 2.
        value[static_cast<std::size_t>(bit / 8)] |= (sample & 1) << (bit % 8);
        ++bit;
    }
}

CPixelBufferPtr JoinFirstFrames(Images images) {
    const bool singleBits = images.front()->GetBitsAllocated() == 1;
    CPixelBufferPtr value;
    // Counts samples for single bits, which arrive unpacked at one byte each, and bytes otherwise.
    std::uint64_t offset = 0;
    for (const SmartPtr<CMessage>& image : images) {
        const CPixelBufferPtr frame = image->GetPixelData()->PeekFrame(*image, 1);
        // Only now, because decoding can change it.
        if (!EqualsIgnoreCase(image->GetPhotometric(), images.front()->GetPhotometric())) {
            ThrowDicomError(Error::BadPixelData);
        }
        if (!value) {  // a real frame has borne the layout out
            const std::uint64_t size = std::uint64_t{frame->Size()} * images.size();
            // Rounded up to whole bytes: three frames of 5 single-bit samples need 15 bits, so 2
            // bytes.
            value = singleBits ? CPixelBuffer::AllocateZeroed((size + 7) / 8) : CPixelBuffer::Allocate(size);
        }
        if (singleBits) {
            PackBits(frame->Bytes(), value->WritableBytes(), offset);
        } else {
            CopyBytes(frame->Bytes(), value->Slice(offset, frame->Size())->WritableBytes());
        }
        offset += frame->Size();
    }
    return value;
}

float DistanceBetween(const CMessage& first, const CMessage& second) {
    const auto along = [&](int axis) {
        return static_cast<float>(second.GetAttribute(tag::ImagePositionPatient)->GetValueDouble(axis) -
                                  first.GetAttribute(tag::ImagePositionPatient)->GetValueDouble(axis));
    };
    return std::hypot(along(1), along(2), along(3));
}

}  // namespace

SmartPtr<CMessage> JoinAsFrames(Images images) {
    if (images.empty()) {
        ThrowDicomError(Error::NoImagesForMultiFrame);
    }
    RequireOneLayout(images);
    const CPixelBufferPtr frames = JoinFirstFrames(images);

    SmartPtr<CMessage> joined = images.front()->CopyWithoutPixelData();
    // One compressed source is enough, because the buffer holds decoded frames whatever the
    // sources were.
    if (std::ranges::any_of(images, [](const auto& image) { return image->GetPixelData()->IsCompressed(); })) {
        DescribeDecodedFrames(*joined);
    }
    joined->SetPixelData(MakePixelDataFromBuffer(frames));
    joined->AddString(tag::SOPInstanceUID, NewUID());
    joined->AddInteger(tag::NumberOfFrames, static_cast<int>(images.size()));
    // The pointer's value is itself a tag, group before element, and names Frame Time as what sets
    // the frames apart.
    const std::uint16_t frameTimeTag[] = {tag::FrameTime.group, tag::FrameTime.element};
    joined->AddBinary<std::uint16_t>(tag::FrameIncrementPointer, frameTimeTag);
    joined->AddDouble(tag::FrameTime, FrameTimeMilliseconds);
    // Taken from the first pair alone; the other gaps are not compared with it.
    if (images.size() > 1) {
        joined->AddDouble(tag::SpacingBetweenSlices, DistanceBetween(*images[0], *images[1]));
    }
    return joined;
}

}  // namespace halvane
