#include "image/sub_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/derived_data_set.h"
#include "image/render/render_stages.h"

namespace halvane {
namespace {

/// Frames come from the pixel data with a byte for each 1-bit sample, and with chroma at full resolution.
void DescribeUnpackedFrame(CMessage& image) {
    image.AddString(tag::NumberOfFrames, "1");
    if (image.GetBitsAllocated() == 1) {
        image.AddUS(tag::BitsAllocated, 8);
    }
    if (EqualsIgnoreCase(image.GetPhotometric(), "YBR_FULL_422")) {
        image.AddString(tag::PhotometricInterpretation, "YBR_FULL");
    }
}

/// A mask subtraction gives signed differences of 12-bit modality values, whatever the depth of its frames.
void DescribeDifferences(CMessage& image) {
    image.AddUS(tag::BitsAllocated, 16);
    image.AddUS(tag::BitsStored, 16);
    image.AddUS(tag::HighBit, 15);
    image.AddUS(tag::PixelRepresentation, 1);
    RemoveModalityStage(image);
}

void RenderDifferences(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    const Rect& area = request.target.bounds;
    const std::vector<std::uint16_t> differences = SubtractMask(view, cache, request).value();
    const std::size_t width = area.Width();
    for (int row = 0; row < area.Height(); ++row) {
        std::memcpy(request.target.At({area.left, area.top + row}), &differences[row * width],
                    width * sizeof(std::uint16_t));
    }
}

/// Fills as much of the target as the image covers, whichever part of it a presentation state displays.
void RenderStoredValues(DicomImage& image, const Canvas& target, const Resampling& resampling, int frame,
                        bool isSubtracted) {
    const ImageView view = image.View().OutsideViewer();
    const float zoom = resampling.zoom.x;
    const Point origin{Truncate(-resampling.offset.x * zoom), Truncate(-resampling.offset.y * zoom)};
    const Size size = GetDisplayedSize(view, {.zoom = zoom, .ignorePresentation = true, .applyAspect = false});
    const Rect covered = Rect::At(origin, size).Intersection(target.bounds);
    const RenderRequest request{.target = target.Part(covered),
                                .origin = origin,
                                .zoom = resampling.zoom,
                                .frame = frame,
                                .stages = LookupStages::None,
                                .applyAspect = false,
                                .allowFilter = false,
                                .wholeTarget = true};
    if (!isSubtracted) {
        Render(view, image.Cache(), request);
    } else if (!covered.IsEmpty()) {
        RenderDifferences(view, image.Cache(), request);
    }
}

}  // namespace

CDispPtr<DicomImage> MakeSubImage(DicomImage& image, const SubImageRequest& request) {
    const ImageView view = image.View().OutsideViewer();
    const int frame = request.frame.value_or(view.state.frame);
    RequirePixels(view.message, frame);

    const float zoom = request.magnification > 0 && std::isfinite(request.magnification) ? request.magnification : 1;
    Resampling resampling = Resampling::Of(view);
    resampling.offset = request.offset;
    resampling.zoom = {zoom, zoom};

    const SmartPtr<CMessage> message = DeriveDataSet(view.message);
    DescribeUnpackedFrame(*message);
    const bool isSubtracted = HasMask(view, frame);
    if (isSubtracted) {
        DescribeDifferences(*message);
    }
    AdjustGeometry(*message, resampling);
    AdjustShutters(*message, resampling);

    const Size plane = GetPlaneSize(view);
    const Size size = resampling.orientation.Apply({request.size.width != 0 ? request.size.width : plane.width,
                                                    request.size.height != 0 ? request.size.height : plane.height});
    const FrameLayout layout = message->GetFrameLayout();
    const Canvas target = AddBlankFrame(*message, size, OutputFormat::Stored, layout.BytesPerPixel());
    if (EqualsIgnoreCase(message->GetPhotometric(), "MONOCHROME1")) {
        std::fill_n(target.pixels, target.pitch * size.height, 0xFF);  // black, beyond the source's edges
    }
    RenderStoredValues(image, target, resampling, frame, isSubtracted);
    return Make<DicomImage>(message);
}

}  // namespace halvane
