/*
 * Works out the points through which labels are drawn. GetOutlinePoints chooses by type and, for a
 * ruler, lets GetRulerTicks settle the scale, direction and number of ticks, which RulerOutline
 * turns into points. GetTickSpacing asks GetRulerTicks too, so that the distance it reports
 * follows the same rule. Types without an outline here, and rulers without a physical scale, give
 * no points.
 */
#include "image/labels/label_outline.h"

#include <algorithm>
#include <cmath>

#include "frame/settings.h"
#include "image/dicom_image.h"
#include "image/measure_spacing.h"

namespace halvane {
namespace {

// The tip is the line's top-left corner, and (dx, dy) points to it from the tail. The points end
// at the base of the head, so closing the polygon retraces the shaft.
std::vector<Point> ArrowOutline(const Rect& line, int lineWidth) {
    constexpr double WingAngle = 0.5;
    const double dx = -line.Width();
    const double dy = -line.Height();
    const double length = std::hypot(dx, dy);
    if (length == 0) {
        return {};
    }
    // The head takes a quarter of the line up to 10, but at least four line widths. At a width of
    // 1, a line of 20 gets 5 and one of 100 gets 10; at a width of 5 both get 20.
    const double head = std::max(4.0 * lineWidth, std::min(10.0, length / 4));
    const auto part = [&](double extent) { return Truncate(extent * head / length + 0.5); };

    const Point tip = line.TopLeft();
    const Point base = tip - Point{part(dx * std::cos(WingAngle)), part(dy * std::cos(WingAngle))};
    const Point wing{part(-dy * std::sin(WingAngle)), part(dx * std::sin(WingAngle))};
    return {{line.right, line.bottom}, base, base - wing, tip, base + wing, base};
}

// Bounds the outline: 10,001 ticks of three points each and two more at the end make 30,005.
constexpr int MaxTicks = 10'000;

/// Pixel spacings are single precision: without this, a ruler of exactly ten steps could lose its last tick.
constexpr double Tolerance = 1 + 1e-6;

struct RulerScale {
    /// In millimetres.
    double step;
    int stepsPerMajorTick;
};

/// Rounded down to 1, 2 or 5 times a power of ten.
RulerScale RoundScale(double millimetres) {
    // Major ticks fall on a power of ten in each case: 7 gives steps of 5 and a major tick at
    // every 10, 30 gives 20 and 100, and 15 gives 10 and 100.
    const double power = std::pow(10, std::floor(std::log10(millimetres)));
    const double leading = millimetres / power;
    if (leading >= 5) {
        return {5 * power, 2};
    }
    return leading >= 2 ? RulerScale{2 * power, 5} : RulerScale{power, 10};
}

struct RulerTicks {
    RulerScale scale;
    /// In the line's coordinates, as is the distance between two ticks.
    bool horizontal;
    double distance;
    /// Negative for a ruler that runs left or up.
    int count;
};

std::optional<RulerTicks> GetRulerTicks(const Label& label, const OutlineRequest& request) {
    const ImageView view = request.image->View();
    const MeasureSpacing spacing = GetMeasureSpacing(view.message, label.GetRect());
    const AxisZoom zoom = request.zoom ? *request.zoom : GetAxisZoom(view);

    const bool transposed = GetOrientationFlags(view).transposed;
    // A tied label's width and height lie along the image's own axes, which a transposed image
    // swaps on the screen. There, a tied ruler of 100 by 10 runs down the screen, yet is measured
    // with the spacing along the rows.
    const bool acrossScreen = (std::abs(label.height) < std::abs(label.width)) != (label.imageTied && transposed);
    const bool alongRows = acrossScreen != transposed;
    const double perImagePixel = alongRows ? spacing.x : spacing.y;
    const double perScreenPixel = perImagePixel / (acrossScreen ? zoom.x : zoom.y);

    const bool inImagePixels = request.inImagePixels && label.imageTied;
    const bool horizontal = inImagePixels ? alongRows : acrossScreen;
    double perUnit = inImagePixels ? perImagePixel : perScreenPixel;
    // Such a label counts in thousandths of the cell: in a cell 500 wide, one unit is half a
    // screen pixel.
    if (request.inImagePixels && !label.imageTied && label.scaleWithCell) {
        const Size cell = view.viewport ? view.viewport->cell.Extent() : GetDisplayedSize(view);
        perUnit *= (horizontal ? cell.width : cell.height) * 0.001;
    }
    const int length = horizontal ? request.line.Width() : request.line.Height();
    // At 0.5 mm per image pixel, a zoom of 2 and a setting of 20, this asks for 5 mm. The
    // tolerance keeps a value just below 5 from falling to steps of 2.
    const double wanted = GetRegWord("RulerSpacing", 20) * perScreenPixel * Tolerance;
    if (!spacing.physical || length == 0 || !std::isnormal(wanted) || perUnit <= 0) {
        return std::nullopt;
    }
    const RulerScale scale = RoundScale(wanted);
    const double distance = scale.step / perUnit;
    return RulerTicks{scale, horizontal, distance,
                      std::clamp(Truncate(length / distance * Tolerance), -MaxTicks, MaxTicks)};
}

/// Ticks reach across the line's rectangle, minor ones two thirds of the way.
std::vector<Point> RulerOutline(const Rect& line, const RulerTicks& ticks) {
    const auto baseOf = [&](int tick) {
        const int along = Truncate(tick * ticks.distance * Tolerance);
        return line.TopLeft() + (ticks.horizontal ? Point{along, 0} : Point{0, along});
    };
    const Point major = ticks.horizontal ? Point{0, line.Height()} : Point{line.Width(), 0};
    const Point minor{Truncate(2.0 * major.x / 3), Truncate(2.0 * major.y / 3)};

    std::vector<Point> points;
    for (int tick = 0; tick <= std::abs(ticks.count); ++tick) {
        const Point base = baseOf(ticks.count < 0 ? -tick : tick);
        // Each tick goes out and back, so that a single poly-line can carry on along the base.
        points.insert(points.end(), {base, base + (tick % ticks.scale.stepsPerMajorTick == 0 ? major : minor), base});
    }
    points.insert(points.end(), {baseOf(0), baseOf(ticks.count)});
    return points;
}

}  // namespace

std::vector<Point> GetOutlinePoints(const DicomLabel& label, const OutlineRequest& request) {
    const auto [left, top, right, bottom] = request.line;
    switch (label.State().type) {
        case LabelType::Ellipse:
        case LabelType::Rectangle:
            return {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
        case LabelType::Line:
            return {{left, top}, {right, bottom}};
        case LabelType::PolyLine:
        case LabelType::Interpolated:
            return label.State().points;
        case LabelType::Arrow:
            return ArrowOutline(request.line, request.lineWidth);
        case LabelType::Ruler:
            if (const auto ticks = request.image ? GetRulerTicks(label.State(), request) : std::nullopt) {
                return RulerOutline(request.line, *ticks);
            }
            return {};
        default:
            return {};
    }
}

double GetTickSpacing(const DicomLabel& label, bool majorTicks) {
    const CDispPtr<DicomImage> image = label.OwnerImage();
    if (label.State().type != LabelType::Ruler || !image) {
        return 0;
    }
    // Only the scale is used. It does not depend on the line's length, which merely has to differ
    // from zero.
    const std::optional<RulerTicks> ticks = GetRulerTicks(
        label.State(), {.line = GetScreenImageRect(image->View()), .image = &*image, .inImagePixels = false});
    return ticks ? ticks->scale.step * (majorTicks ? ticks->scale.stepsPerMajorTick : 1) : 0;
}

}  // namespace halvane
