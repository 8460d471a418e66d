/*
 * Draws the shape of every label type that isn't text, in screen pixels and with the pen and brush
 * that the caller has selected. DrawLabelShape selects the label's rotation into the DC and picks
 * a routine by type. Simple shapes go straight to GDI; lines, rulers and arrows get their points
 * from GetOutlinePoints, and types made of points have theirs converted by the pass. Curves that
 * GDI has no call to fill, or that are too large for it to trace, are recorded as a path first and
 * then painted in one step.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "image/labels/label_outline.h"
#include "image/labels/label_pass.h"
#include "platform/gdi.h"

namespace halvane {
namespace {

/// GDI traces an ellipse pixel by pixel, seen or not.
constexpr int MaxTracedEllipse = 1 << 14;

/// Hands the points to one of GDI's Polyline, Polygon and PolyBezier.
void Trace(auto function, HDC dc, std::span<const Point> points) {
    std::vector<POINT> converted;
    converted.reserve(points.size());
    for (const Point point : points) {
        converted.push_back({point.x, point.y});
    }
    function(dc, converted.data(), static_cast<int>(converted.size()));
}

// PolyBezier only strokes, so the curve is recorded as a path, which can be filled too. The fill
// closes an open curve with a straight edge; without it the curve stays open. The points must
// number one more than a multiple of three.
void DrawBeziers(HDC dc, std::span<const Point> points, bool filled) {
    BeginPath(dc);
    Trace(&PolyBezier, dc, points);
    EndPath(dc);
    filled ? StrokeAndFillPath(dc) : StrokePath(dc);
}

std::vector<Point> ScreenPoints(const LabelPass& pass, Point offset) {
    std::vector<Point> points = pass.label.points;
    for (Point& point : points) {
        // The offset is added after the conversion, so it is in screen pixels whatever the zoom.
        point = pass.space.ToScreen(point) + offset;
    }
    return points;
}

std::vector<Point> Outline(const LabelPass& pass) {
    return GetOutlinePoints(pass.object, {.line = pass.rect,
                                          .lineWidth = pass.penWidth,
                                          .image = pass.image,
                                          .inImagePixels = false,
                                          .zoom = pass.geometry.zoom});
}

/// As Bezier curves, since not every device can rotate an ellipse.
void DrawEllipseAsCurves(HDC dc, const Rect& rect) {
    constexpr double K = 0.5523;  // of the radius, from a quadrant's end to its control point
    constexpr std::array<BasicPoint<double>, 13> Circle{{{1, 0},
                                                         {1, K},
                                                         {K, 1},
                                                         {0, 1},
                                                         {-K, 1},
                                                         {-1, K},
                                                         {-1, 0},
                                                         {-1, -K},
                                                         {-K, -1},
                                                         {0, -1},
                                                         {K, -1},
                                                         {1, -K},
                                                         {1, 0}}};
    std::vector<Point> points;
    // Maps the unit circle's -1 to 1 onto the rectangle, rounded. With left at 10 and a width of
    // 20, x = -1 gives 10, x = K gives 26 and x = 1 gives 30.
    for (const auto [x, y] : Circle) {
        points.push_back({rect.left + Truncate((x + 1) * rect.Width() / 2 + 0.5),
                          rect.top + Truncate((y + 1) * rect.Height() / 2 + 0.5)});
    }
    DrawBeziers(dc, points, true);
}

bool IsTooLargeToTrace(const Rect& rect) {
    // The rectangle may run backwards, so its sides are compared without their signs.
    return std::max(std::abs(rect.Width()), std::abs(rect.Height())) > MaxTracedEllipse;
}

void DrawEllipse(const LabelPass& pass) {
    const Rect& rect = pass.rect;
    if (pass.rotation.IsIdentity() && !IsTooLargeToTrace(rect)) {
        Ellipse(pass.dc, rect.left, rect.top, rect.right, rect.bottom);
    } else {
        DrawEllipseAsCurves(pass.dc, rect);
    }
}

void DrawArc(const LabelPass& pass) {
    if (pass.label.points.size() < 2) {
        return;
    }
    Point start = pass.space.ToScreen(pass.label.points[0]);
    Point end = pass.space.ToScreen(pass.label.points[1]);
    // GDI draws an arc anticlockwise from start to end. Mirroring reverses that sense, so without
    // the swap the other part of the ellipse would be drawn. The points need not lie on the
    // ellipse, as only their directions from its centre count.
    if (pass.space.Turn().IsMirrored()) {
        std::swap(start, end);
    }
    const Rect& rect = pass.rect;
    // If no path can be begun, the arc is drawn directly.
    const bool asPath = IsTooLargeToTrace(rect) && BeginPath(pass.dc);
    Arc(pass.dc, rect.left, rect.top, rect.right, rect.bottom, start.x, start.y, end.x, end.y);
    if (asPath) {
        EndPath(pass.dc);
        StrokePath(pass.dc);
    }
}

/// At each point the curve runs parallel to the line between that point's neighbours.
void DrawInterpolated(const LabelPass& pass) {
    const std::vector<Point> points = ScreenPoints(pass, {});
    if (points.size() < 2) {
        return;
    }
    const std::size_t last = points.size() - 1;
    // Compared on the screen, so ends that fall on the same pixel count as closed.
    const bool closed = points.front() == points.back();

    std::vector<Point> curve;
    for (std::size_t i = 0; i <= last; ++i) {
        // A closed curve repeats its first point at the end, so the neighbour beyond either end is
        // one step further in, past the repeat. An open curve uses the end point itself, which
        // halves the tangent there: for x at 0, 80 and 160 the tangents are 10, 20 and 10.
        const Point before = points[i > 0 ? i - 1 : closed ? last - 1 : 0];
        const Point after = points[i < last ? i + 1 : closed ? 1 : last];
        const Point tangent{(after.x - before.x) / 8, (after.y - before.y) / 8};
        curve.insert(curve.end(), {points[i] - tangent, points[i], points[i] + tangent});
    }
    // Each point brought a control point on either side. The first and the last control point have
    // no segment to shape and are dropped, so three points leave 7 of 9, as two Bezier segments
    // need.
    DrawBeziers(pass.dc, std::span(curve).subspan(1, curve.size() - 2), !pass.label.transparent);
}

/// Fills each run of neighbours in a row at once.
void DrawPixelSet(const LabelPass& pass) {
    std::vector<Point> pixels = pass.label.points;
    // By row and then by column, which puts the neighbours of a run next to each other for the
    // loop below.
    std::ranges::sort(pixels, {}, [](Point pixel) { return std::pair(pixel.y, pixel.x); });

    for (auto next = pixels.begin(); next != pixels.end();) {
        const Point first = *next;
        double end = first.x;
        // Repeated pixels join the run as well, which matters with PATINVERT, where painting a
        // pixel twice would undo it. Columns 3, 4, 4, 5 and 7 give a run from 3 to 6 and another
        // from 7 to 8. The end is a double, so one past the largest column can't overflow.
        for (; next != pixels.end() && next->y == first.y && next->x <= end; ++next) {
            end = next->x + 1.0;
        }
        // A flipped or turned image can swap the corners, hence the normalising.
        const Rect run = Spanning(pass.space.ToScreen(first), pass.space.ToScreen(end, first.y + 1.0)).Normalised();
        PatBlt(pass.dc, run.left, run.top, run.Width(), run.Height(), pass.label.xorMode ? PATINVERT : PATCOPY);
    }
}

}  // namespace

void DrawLabelShape(const LabelPass& pass) {
    const SavedDC saved(pass.dc);
    pass.rotation.Select(pass.dc);
    switch (pass.label.type) {
        case LabelType::Ellipse:
            DrawEllipse(pass);
            break;
        case LabelType::Rectangle:
            Rectangle(pass.dc, pass.rect.left, pass.rect.top, pass.rect.right, pass.rect.bottom);
            break;
        case LabelType::Line:
        case LabelType::Ruler:
            Trace(&Polyline, pass.dc, Outline(pass));
            break;
        case LabelType::Arrow:
            Trace(&Polygon, pass.dc, Outline(pass));
            break;
        case LabelType::PolyLine:
            Trace(&Polyline, pass.dc, ScreenPoints(pass, pass.offset));
            break;
        case LabelType::Polygon:
            Trace(&Polygon, pass.dc, ScreenPoints(pass, pass.offset));
            break;
        case LabelType::Arc:
            DrawArc(pass);
            break;
        case LabelType::Interpolated:
            DrawInterpolated(pass);
            break;
        case LabelType::Bitmap:
            if (!pass.IsShadow()) {
                DrawPixelSet(pass);
            }
            break;
        default:
            break;
    }
}

}  // namespace halvane
