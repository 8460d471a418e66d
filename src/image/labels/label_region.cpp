/*
 * Turns labels into runs of pixels. Boxes and ellipses are tested pixel by pixel, polygons are cut
 * row by row at their edges, and bitmaps have their own points sorted and joined. Each way clips
 * to the given area and leaves the right end of a run out of it. For a turned label the box stays
 * upright, and Unrotation turns the tested positions back instead.
 */
#include "image/labels/label_region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace halvane {
namespace {

using Position = BasicPoint<double>;

Position CentreOf(const Rect& box) {
    return {(box.left + box.right) / 2.0, (box.top + box.bottom) / 2.0};
}

bool IsTurned(const Label& label) {
    const bool turns = label.type == LabelType::Ellipse || label.type == LabelType::Rectangle ||
                       (label.IsTextType() && label.rotateTextWithImage);
    return turns && std::isfinite(label.angle) && label.angle != 0;
}

/// Pixels come in reading order.
void AddPixel(std::vector<Rect>& runs, Point pixel) {
    // A pixel that touches or repeats the last one extends its run. Columns 3, 4, 4 and 6 of a row
    // give the runs 3 to 5 and 6 to 7, ends excluded.
    if (!runs.empty() && runs.back().top == pixel.y && runs.back().right >= pixel.x) {
        runs.back().right = pixel.x + 1;
    } else {
        runs.push_back(Rect::At(pixel, {1, 1}));
    }
}

bool InRectangle(const Rect& box, Position point) {
    return point.x >= box.left && point.x < box.right && point.y >= box.top && point.y < box.bottom;
}

// The box must not be empty, as its sides are divisors; ShapeRuns returns early for one that is.
bool InEllipse(const Rect& box, Position point) {
    const Position offset = point - CentreOf(box);
    const double across = 2 * offset.x / box.Width();
    const double down = 2 * offset.y / box.Height();
    return across * across + down * down <= 1;
}

/// A pixel belongs to a shape that holds its centre.
std::vector<Rect> ShapeRuns(const Label& label, const Rect& within, bool (*holds)(const Rect&, Position)) {
    const Rect box = GetUprightBox(label);
    if (box.IsEmpty()) {
        return {};
    }
    // A box turned about its centre reaches no further than half its diagonal, and this margin
    // covers that. A box of 100 by 20 is searched 51 pixels further on each side.
    const int overhang = IsTurned(label) ? std::max(box.Width(), box.Height()) / 2 + 1 : 0;
    const Rect area = box.Inflated(overhang).Intersection(within);
    const Unrotation unrotate(label);
    std::vector<Rect> runs;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (holds(box, unrotate({x + 0.5, y + 0.5}))) {
                AddPixel(runs, {x, y});
            }
        }
    }
    return runs;
}

/// For each edge that crosses the row, the first column that is not to its left; in order.
std::vector<int> Crossings(const std::vector<Point>& corners, int y) {
    std::vector<int> columns;
    Point from = corners.back();
    for (const Point to : corners) {
        const auto [upper, lower] = from.y < to.y ? std::pair(from, to) : std::pair(to, from);
        // An edge holds its upper end but not its lower one, so a corner that the outline passes
        // through on its way down counts once, and level edges drop out. This gives each row an
        // even number of crossings, which PolygonRuns takes in pairs.
        if (upper.y <= y && y < lower.y) {
            const std::int64_t advance = std::int64_t{lower.x - upper.x} * (y - upper.y);
            const int height = lower.y - upper.y;
            // Rounds up, although division cuts towards zero: 5 / 2 becomes 3 and -5 / 2 becomes
            // -2.
            columns.push_back(upper.x + static_cast<int>(advance / height) + (advance % height > 0 ? 1 : 0));
        }
        from = to;
    }
    std::ranges::sort(columns);
    return columns;
}

/// The pixels that GDI fills by its alternate rule.
std::vector<Rect> PolygonRuns(const std::vector<Point>& corners, const Rect& within) {
    // Without corners the bounds are empty and no row is visited, so Crossings can rely on there
    // being a last corner.
    const Rect area = BoundsOf(corners).Intersection(within);
    std::vector<Rect> runs;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::vector<int> columns = Crossings(corners, y);
        for (std::size_t i = 0; i + 1 < columns.size(); i += 2) {
            if (const Rect run = area.Intersection({columns[i], y, columns[i + 1], y + 1}); !run.IsEmpty()) {
                runs.push_back(run);
            }
        }
    }
    return runs;
}

std::vector<Rect> BitmapRuns(std::vector<Point> pixels, const Rect& within) {
    // The points may come in any order and more than once, while AddPixel needs them sorted by row
    // and then by column. The vector is a copy, so the label keeps its own order.
    std::erase_if(pixels, [&](Point pixel) { return !within.Contains(pixel); });
    std::ranges::sort(pixels, {}, [](Point pixel) { return std::pair(pixel.y, pixel.x); });
    std::vector<Rect> runs;
    for (const Point pixel : pixels) {
        AddPixel(runs, pixel);
    }
    return runs;
}

}  // namespace

std::vector<Rect> GetRegionRuns(const Label& label, const Rect& within) {
    switch (label.type) {
        case LabelType::Text:
        case LabelType::Special:
        case LabelType::Rectangle:
        case LabelType::Ruler:
            return ShapeRuns(label, within, &InRectangle);
        case LabelType::Ellipse:
            return ShapeRuns(label, within, &InEllipse);
        case LabelType::Polygon:
            return PolygonRuns(label.points, within);
        case LabelType::Bitmap:
            return BitmapRuns(label.points, within);
        default:
            return {};
    }
}

Rect BoundsOf(const std::vector<Point>& points) {
    if (points.empty()) {
        return {};
    }
    const auto [left, right] = std::ranges::minmax(points, {}, &Point::x);
    const auto [top, bottom] = std::ranges::minmax(points, {}, &Point::y);
    return {left.x, top.y, right.x, bottom.y};
}

Rect GetUprightBox(const Label& label) {
    const auto nearest = [](double value) { return Truncate(std::floor(value + 0.5)); };
    // A negative size moves the corner back: a left of 10 with a width of -4 gives a left of 6 and
    // a width of 4.
    const Point corner{nearest(label.left + std::min<double>(label.width, 0)),
                       nearest(label.top + std::min<double>(label.height, 0))};
    return Rect::At(corner, {nearest(std::abs(label.width)), nearest(std::abs(label.height))});
}

Unrotation::Unrotation(const Label& label) : centre_(CentreOf(GetUprightBox(label))) {
    if (!IsTurned(label)) {
        return;
    }
    const double radians = label.angle * std::numbers::pi / 180;
    cosine_ = std::cos(radians);
    sine_ = std::sin(radians);
    // A quarter turn can put an edge right through pixel centres, which must then all fall on one side of it.
    if (std::fmod(label.angle, 90) == 0) {
        // The computed cosine of a quarter turn is near 6e-17 and not exactly 0.
        cosine_ = std::round(cosine_);
        sine_ = std::round(sine_);
    }
}

Position Unrotation::operator()(Position point) const {
    // The label is turned clockwise, as y grows downwards. At 90 degrees, a position one to the
    // right of the centre goes back to one above it.
    const Position offset = point - centre_;
    return centre_ + Position{offset.x * cosine_ + offset.y * sine_, offset.y * cosine_ - offset.x * sine_};
}

}  // namespace halvane
