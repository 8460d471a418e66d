/*
 * Measures the pixels under a label and the label's size on its image. ForEachPixel is the way to
 * the values: it checks the image, gets the label's runs and hands each rescaled value to a
 * callback that collects or filters. Lengths and areas need no pixel values and combine the
 * label's shape with the spacing from SpacingFor.
 */
#include "image/labels/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <numeric>

#include "image/dicom_image.h"
#include "image/labels/label_region.h"
#include "image/measure_spacing.h"
#include "pixel/pixel_buffer.h"
#include "pixel/stored_bits.h"

namespace halvane {
namespace {

std::vector<Rect> MeasuredRuns(const Label& label, const FrameLayout& layout) {
    // GetRegionRuns also covers the boxes of texts and rulers, which HasArea keeps out. Clipping
    // to the frame keeps the reads in ForEachPixel within its rows and columns.
    return HasArea(label) ? GetRegionRuns(label, {0, 0, layout.columns, layout.rows}) : std::vector<Rect>();
}

double StoredValue(std::span<const std::uint8_t> sample, const StoredBits& bits) {
    std::uint32_t pattern = 0;
    // Copying works at any alignment, and the bytes that a short sample does not fill stay zero.
    // The sample may have four bytes at most, which ForEachPixel checks.
    std::memcpy(&pattern, sample.data(), sample.size());
    return static_cast<double>(bits.ValueOf(pattern));
}

/// Calls `visit(position, value)` in reading order.
void ForEachPixel(const DicomLabel& label, const auto& visit) {
    const CDispPtr<DicomImage> image = label.GetImage();
    CMessage& message = *image->Message();
    const FrameLayout layout = message.GetFrameLayout();
    const std::string photometric = message.GetPhotometric();
    // This comes before the label's shape is looked at, so a colour image raises the error even
    // for a label that covers no pixels.
    if (photometric != "MONOCHROME1" && photometric != "MONOCHROME2") {
        ThrowDicomError(Error::RoiNeedsMonochrome);
    }
    const std::vector<Rect> runs = MeasuredRuns(label.State(), layout);
    const std::size_t sampleSize = layout.BytesPerSample();
    if (runs.empty() || (sampleSize != 1 && sampleSize != 2 && sampleSize != 4)) {
        return;
    }
    const CPixelBufferPtr frame = message.GetFrame(image->State().frame)->Slice(0, layout.PixelCount() * sampleSize);
    const StoredBits bits = StoredBits::Of(message);
    const Rescale rescale = message.GetRescale();
    for (const Rect& run : runs) {
        // With 512 columns of two bytes, row 3 starts at byte 3072, and column 10 is 20 bytes
        // further on.
        const auto row = frame->Bytes().subspan(sampleSize * layout.columns * run.top);
        for (int x = run.left; x < run.right; ++x) {
            const double stored = StoredValue(row.subspan(sampleSize * x, sampleSize), bits);
            visit(Point{x, run.top}, static_cast<float>(stored * rescale.slope + rescale.intercept));
        }
    }
}

double CountPixels(const DicomLabel& label) {
    double count = 0;
    // Only the frame's layout is needed, so areas can be counted on colour images too.
    for (const Rect& run : MeasuredRuns(label.State(), label.GetImage()->Message()->GetFrameLayout())) {
        count += run.Width();
    }
    return count;
}

/// An ultrasound image has a scale for each of its regions, so it matters where the label really lies.
MeasureSpacing SpacingFor(const DicomLabel& label) {
    using enum LabelType;
    const Label& state = label.State();
    const bool madeOfPoints =
        state.type == PolyLine || state.type == Polygon || state.type == Bitmap || state.type == Interpolated;
    // Types made of points are located by those points and not by the label's rectangle.
    return GetMeasureSpacing(*label.GetImage()->Message(), madeOfPoints ? BoundsOf(state.points) : state.GetRect());
}

/// From the lengths of its two axes.
double EllipsePerimeter(double across, double down) {
    const auto [minor, major] = std::minmax(across, down);
    // A flat ellipse is a line there and back. Returning here also avoids dividing zero by zero or
    // infinity by infinity. For a circle of 10 the ratio is 1, the integral is pi / 2 and the
    // result is about 31.4.
    if (minor == 0 || std::isinf(major)) {
        return 2 * major;
    }
    const double ratio = minor / major;
    return 2 * major * std::comp_ellint_2(std::sqrt(1 - ratio * ratio));
}

double PathLength(const std::vector<Point>& points, bool closed, const MeasureSpacing& spacing) {
    if (points.empty()) {
        return 0;
    }
    double length = 0;
    // A closed path starts at its last point, so the first step is the closing edge; an open one
    // starts with a step of no length. With a spacing of 1, the points (0, 0), (3, 0) and (3, 4)
    // give 7 when open and 12 when closed.
    Point from = closed ? points.back() : points.front();
    for (const Point to : points) {
        length += std::hypot((to.x - from.x) * double{spacing.x}, (to.y - from.y) * double{spacing.y});
        from = to;
    }
    return length;
}

}  // namespace

bool HasArea(const Label& label) {
    using enum LabelType;
    return label.type == Ellipse || label.type == Rectangle || label.type == Polygon || label.type == Bitmap;
}

std::vector<float> GetRoiValues(const DicomLabel& label) {
    std::vector<float> values;
    ForEachPixel(label, [&](Point, float value) { values.push_back(value); });
    return values;
}

RoiStatistics GetRoiStatistics(const DicomLabel& label) {
    // The type is tested first because GetRoiValues goes to the image, and may raise an error,
    // whatever the type.
    const std::vector<float> values = HasArea(label.State()) ? GetRoiValues(label) : std::vector<float>();
    if (values.empty()) {
        return {};
    }
    const auto count = static_cast<double>(values.size());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / count;
    // From the mean, as a sum of plain squares would lose a small spread among large values.
    double squares = 0;
    for (const float value : values) {
        squares += (value - mean) * (value - mean);
    }
    const auto [minimum, maximum] = std::ranges::minmax(values);
    return {.mean = static_cast<float>(mean),
            .standardDeviation = count > 1 ? static_cast<float>(std::sqrt(squares / (count - 1))) : 0,
            .minimum = minimum,
            .maximum = maximum};
}

float GetRoiArea(const DicomLabel& label) {
    const MeasureSpacing spacing = SpacingFor(label);
    // Width and height are negative for a label drawn leftwards or upwards, hence the absolute
    // value.
    const auto physical = [&](double pixels) { return static_cast<float>(std::abs(pixels * spacing.x * spacing.y)); };
    // Ellipses and rectangles are measured by formula, including fractions of a pixel and parts
    // outside the frame, while other types count whole pixels within it. An ellipse of 10 by 20
    // pixels of 0.5 mm has about 39.3 square mm.
    const double box = double{label.State().width} * label.State().height;
    switch (label.State().type) {
        case LabelType::Ellipse:
            return physical(std::numbers::pi / 4 * box);
        case LabelType::Rectangle:
            return physical(box);
        default:
            return physical(CountPixels(label));
    }
}

float GetRoiLength(const DicomLabel& label) {
    const MeasureSpacing spacing = SpacingFor(label);
    const Label& state = label.State();
    // Each axis is scaled before the two are combined, as pixels need not be square.
    const double across = std::abs(double{state.width} * spacing.x);
    const double down = std::abs(double{state.height} * spacing.y);
    switch (state.type) {
        case LabelType::Ellipse:
            return static_cast<float>(EllipsePerimeter(across, down));
        case LabelType::Rectangle:
            return static_cast<float>(2 * (across + down));
        case LabelType::Line:
        case LabelType::Arrow:
            return static_cast<float>(std::hypot(across, down));
        case LabelType::PolyLine:
        case LabelType::Polygon:
            return static_cast<float>(PathLength(state.points, state.type == LabelType::Polygon, spacing));
        default:
            return 0;
    }
}

std::string GetRoiDistanceUnits(const DicomLabel& label) {
    return SpacingFor(label).units;
}

std::vector<Point> FindPixelsInRange(const DicomLabel& label, float minimum, float maximum) {
    std::vector<Point> pixels;
    ForEachPixel(label, [&](Point position, float value) {
        // A minimum above the maximum finds nothing, and neither does a value that is not a
        // number.
        if (value >= minimum && value <= maximum) {
            pixels.push_back(position);
        }
    });
    return pixels;
}

}  // namespace halvane
