/*
 * Subtracts mask frames from contrast frames, giving wrapped 16-bit differences for the requested
 * area. GetMaskFrames picks the frames and the shift from the presentation state, the image's own
 * mask items or a single chosen mask frame. SubtractMask then renders both sets by calling Render
 * again with masking off, averages each set and takes one from the other. An empty list of mask
 * frames is the signal throughout that there is nothing to subtract.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "image/render/render_stages.h"

namespace halvane {
namespace {

using Values = std::vector<std::uint16_t>;

/// The depth at which frames are subtracted; the raw lookup has one bit more, for the sign.
constexpr int SubtractionBits = 12;

/// What is subtracted from what (PS3.3 C.7.6.10).
struct MaskFrames {
    // The first frame is the reference for averaging, so the list must not be empty once there is
    // a mask.
    std::vector<int> contrast;
    /// Empty for no subtraction.
    std::vector<int> mask;
    /// Of the mask, in stored columns and rows.
    PointF shift = {};

    // Numbers outside the image are dropped, and if none remains the frame is shown without
    // subtraction. A number given twice is kept twice and so weighs double in the average.
    void AddMask(long frame, int frameCount) {
        if (frame >= 1 && frame <= frameCount) {
            mask.push_back(frame);
        }
    }
};

// The values are pairs of first and last frame, both inclusive; an odd value at the end is
// ignored. An item without the attribute applies to every frame.
bool IsInApplicableRange(const CMessage& item, int frame) {
    const SmartPtr<CDataElement> range = item.GetAttribute(tag::ApplicableFrameRange);
    for (std::size_t index = 0; index + 1 < range->CountOf<std::uint16_t>(); index += 2) {
        if (frame >= range->GetBinary<std::uint16_t>(index) && frame <= range->GetBinary<std::uint16_t>(index + 1)) {
            return true;
        }
    }
    return range->IsAbsent();
}

MaskFrames ReadMaskItem(const CMessage& item, int frame, int frameCount) {
    const int averaged = item.GetUS(tag::ContrastFrameAveraging, 1);
    // Averaging needs all its frames. Of 10 frames with 3 averaged, frame 8 uses 8, 9 and 10, but
    // frame 9 would need an eleventh and gets no subtraction.
    if (averaged - 1 > frameCount - frame) {
        return {};
    }
    const SmartPtr<CDataElement> shift = item.GetAttribute(tag::MaskSubPixelShift);
    // The attribute gives the row shift before the column shift, hence the swapped indices for x
    // and y.
    MaskFrames frames{.contrast = {frame}, .shift = {shift->GetBinary<float>(1), shift->GetBinary<float>(0)}};

    const std::string operation = item.GetString(tag::MaskOperation);
    if (operation == "AVG_SUB") {
        const SmartPtr<CDataElement> numbers = item.GetAttribute(tag::MaskFrameNumbers);
        for (std::size_t index = 0; index < numbers->CountOf<std::uint16_t>(); ++index) {
            frames.AddMask(numbers->GetBinary<std::uint16_t>(index), frameCount);
        }
        for (int later = 1; later < averaged; ++later) {
            frames.contrast.push_back(frame + later);
        }
    } else if (operation == "TID") {
        // The offset is signed but read as unsigned, so 0xFFFF has to become -1. At frame 5 an
        // offset of 1 gives mask 4 and -1 gives mask 6; at frame 1 an offset of 1 gives 0, which
        // AddMask drops.
        frames.AddMask(frame - static_cast<std::int16_t>(item.GetUS(tag::TIDOffset, 1)), frameCount);
    }
    return frames;
}

MaskFrames GetMaskFrames(const ImageView& view, int frame) {
    const DisplayState& state = view.state;
    if (state.mask < 1 || frame < 1) {
        return {};
    }
    const int frameCount = view.message.GetNumberOfFrames();
    // With a presentation state the chosen mask number merely switches subtraction on, and the
    // item's frame range is not consulted. Without one, the number selects the image's item, and
    // an item that does not cover the frame means no subtraction rather than a fall back to the
    // state's mask frame.
    if (state.presentation) {
        const SmartPtr<CMessage> item = state.presentation->GetSequenceItem(tag::MaskSubtractionSequence);
        return item ? ReadMaskItem(*item, frame, frameCount) : MaskFrames{};
    }
    if (const SmartPtr<CMessage> item = view.message.GetSequenceItem(tag::MaskSubtractionSequence, state.mask)) {
        return IsInApplicableRange(*item, frame) ? ReadMaskItem(*item, frame, frameCount) : MaskFrames{};
    }
    MaskFrames frames{.contrast = {frame}};
    frames.AddMask(state.maskFrame, frameCount);
    return frames;
}

/// The shift in whole image pixels, as the screen shows them.
Point ShiftOnScreen(const ImageView& view, PointF shift, AxisZoom zoom) {
    // Halves round upwards, so 2.5 becomes 3 and -0.5 becomes 0. Rounding comes before the zoom,
    // so a shift of 1.4 at zoom 2 moves the mask by 2 screen pixels, not 3.
    const auto nearest = [](double value) { return Truncate(std::floor(value + 0.5)); };
    const Point displayed = GetOrientationFlags(view).ToDisplayed(Point{nearest(shift.x), nearest(shift.y)}, Size{});
    return {nearest(displayed.x * zoom.x), nearest(displayed.y * zoom.y)};
}

Values RenderModalityValues(const ImageView& view, RenderCache& cache, const RenderRequest& area, int frame) {
    constexpr int ValueSize = sizeof(Values::value_type);
    const Rect& bounds = area.target.bounds;
    Values values(std::size_t{1} * bounds.Width() * bounds.Height());
    // Turning the mask off ends the recursion, as Render would otherwise come back to
    // SubtractMask. Filling the whole target keeps the arrays of all frames equal in size and
    // position.
    Render(view, cache,
           {.target = {OutputFormat::Grey16, bounds, reinterpret_cast<std::uint8_t*>(values.data()),
                       std::ptrdiff_t{ValueSize} * bounds.Width(), ValueSize},
            .origin = area.origin,
            .zoom = area.zoom,
            .frame = frame,
            .stages = LookupStages::ModalityOnly,
            .outputBits = SubtractionBits,
            .applyMask = false,
            .drawOverlays = false,
            .allowFilter = false,
            .wholeTarget = true});
    return values;
}

// Negative values have wrapped round, so it is their distances from the first frame that are averaged.
Values RenderAveragedFrames(const ImageView& view, RenderCache& cache, const RenderRequest& area,
                            std::span<const int> frames) {
    Values average = RenderModalityValues(view, cache, area, frames.front());
    if (frames.size() == 1) {
        return average;
    }
    std::vector<double> distances(average.size());
    for (const int frame : frames.subspan(1)) {
        const Values values = RenderModalityValues(view, cache, area, frame);
        for (std::size_t index = 0; index < values.size(); ++index) {
            // With -2 stored as 65534 and a second value of 2, the distance is 4 and the average
            // 65534 + 2, which wraps to 0. A plain average of the stored numbers would give 32768.
            distances[index] += static_cast<std::int16_t>(values[index] - average[index]);
        }
    }
    for (std::size_t index = 0; index < average.size(); ++index) {
        average[index] += static_cast<int>(std::floor(distances[index] / frames.size()));
    }
    return average;
}

}  // namespace

bool HasMask(const ImageView& view, int frame) {
    return !GetMaskFrames(view, frame).mask.empty();
}

std::optional<Values> SubtractMask(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    const MaskFrames frames = GetMaskFrames(view, *request.frame);
    if (frames.mask.empty()) {
        return std::nullopt;
    }
    RenderRequest shifted = request;
    shifted.origin = request.origin + ShiftOnScreen(view, frames.shift, request.zoom);
    const Values mask = RenderAveragedFrames(view, cache, shifted, frames.mask);

    Values difference = RenderAveragedFrames(view, cache, request, frames.contrast);
    // Both arrays cover the same target area, so they match index by index. The result wraps below
    // zero: 100 - 130 is kept as 65506.
    std::ranges::transform(difference, mask, difference.begin(), std::minus<>());
    return difference;
}

}  // namespace halvane
