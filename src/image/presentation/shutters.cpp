#include "image/presentation/shutters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "image/coord_transform.h"
#include "platform/text.h"

// GDI's elliptic and polygonal regions take time and memory for the whole height of a shape, which a data set can make
// as great as it likes. So shutters are painted row by row, and only for the rows in sight.

namespace halvane {
namespace {

/// Where an outline crosses a horizontal line. The line never lies on a whole coordinate.
using Crossings = std::vector<double>;
using Outline = std::function<Crossings(double y)>;

Outline EllipseIn(const Rect& box) {
    return [box](double y) -> Crossings {
        if (y < box.top || y > box.bottom) {
            return {};
        }
        const double sine = 2 * (y - box.top) / box.Height() - 1;
        const double cosine = std::sqrt(1 - sine * sine);
        return {box.left + box.Width() * (1 - cosine) / 2, box.left + box.Width() * (1 + cosine) / 2};
    };
}

Outline PolygonThrough(std::vector<Point> vertices) {
    return [vertices = std::move(vertices)](double y) {
        Crossings crossings;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const Point from = vertices[i];
            const Point to = vertices[(i + 1) % vertices.size()];
            if ((from.y < y) != (to.y < y)) {
                crossings.push_back(from.x + (y - from.y) * (static_cast<double>(to.x) - from.x) / (to.y - from.y));
            }
        }
        return crossings;
    };
}

Outline EdgesOf(const Rect& box) {
    return PolygonThrough({box.TopLeft(), {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}});
}

/// Paints the pixels of `area` whose centres lie outside the outline, with the selected brush.
void CoverOutside(const Outline& outline, HDC dc, const Rect& area) {
    const auto column = [&](double x) { return std::clamp(Truncate(std::ceil(x - 0.5)), area.left, area.right); };
    for (int y = area.top; y < area.bottom; ++y) {
        std::vector<int> bounds{area.left, area.right};
        std::ranges::transform(outline(y + 0.5), std::back_inserter(bounds), column);
        std::ranges::sort(bounds);
        for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) {
            if (bounds[i] < bounds[i + 1]) {
                PatBlt(dc, bounds[i], y, bounds[i + 1] - bounds[i], 1, PATCOPY);
            }
        }
    }
}

int Coordinate(const CMessage& source, Tag tag, int index = 1) {
    return Truncate(source.GetAttribute(tag)->GetValueInt(index));
}

Rect OnScreen(const CoordTransform& transform, Point first, Point last) {
    const Point a = transform.ToScreen(first);
    const Point b = transform.ToScreen(last);
    return Rect{a.x, a.y, b.x, b.y}.Normalised();
}

Rect ReadCircle(const CMessage& source, const CoordTransform& transform) {
    const Point centre{Coordinate(source, tag::CenterOfCircularShutter, 2),
                       Coordinate(source, tag::CenterOfCircularShutter, 1)};
    const int radius = Coordinate(source, tag::RadiusOfCircularShutter);
    return OnScreen(transform, centre - Point{radius, radius}, centre + Point{radius, radius});
}

Rect ReadRectangle(const CMessage& source, const CoordTransform& transform) {
    return OnScreen(
        transform,
        {Coordinate(source, tag::ShutterLeftVerticalEdge), Coordinate(source, tag::ShutterUpperHorizontalEdge)},
        {Coordinate(source, tag::ShutterRightVerticalEdge), Coordinate(source, tag::ShutterLowerHorizontalEdge)});
}

std::vector<Point> ReadPolygon(const CMessage& source, const CoordTransform& transform) {
    const std::string text = source.GetString(tag::VerticesOfThePolygonalShutter);
    const std::vector<std::string_view> values = Split(text, '\\');
    std::vector<Point> vertices;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        vertices.push_back(transform.ToScreen({LeadingInteger(values[i + 1]), LeadingInteger(values[i])}));
    }
    return vertices;
}

bool HasShutter(const CMessage& source, std::string_view shape, std::initializer_list<Tag> attributes) {
    return source.GetString(tag::ShutterShape).find(shape) != std::string::npos &&
           std::ranges::none_of(attributes, [&](Tag tag) { return source.GetString(tag).empty(); });
}

/// What each of the shutters leaves open (PS3.3 C.7.6.11).
std::vector<Outline> ReadOpenings(const CMessage& source, const CoordTransform& transform) {
    std::vector<Outline> openings;
    if (HasShutter(source, "CIRCULAR", {tag::CenterOfCircularShutter, tag::RadiusOfCircularShutter})) {
        openings.push_back(EllipseIn(ReadCircle(source, transform)));
    }
    if (HasShutter(source, "RECTANGULAR",
                   {tag::ShutterLeftVerticalEdge, tag::ShutterRightVerticalEdge, tag::ShutterUpperHorizontalEdge,
                    tag::ShutterLowerHorizontalEdge})) {
        openings.push_back(EdgesOf(ReadRectangle(source, transform)));
    }
    if (HasShutter(source, "POLYGONAL", {tag::VerticesOfThePolygonalShutter})) {
        openings.push_back(PolygonThrough(ReadPolygon(source, transform)));
    }
    return openings;
}

}  // namespace

void DrawShutters(const ImageView& view, CSurface& surface, const CellGeometry& geometry) {
    const CMessage& source = view.GetPresentationSource();
    const BYTE grey = HIBYTE(source.GetUS(tag::ShutterPresentationValue));
    for (const Outline& opening : ReadOpenings(source, CoordTransform(geometry, GetOrientationFlags(view)))) {
        const HDC dc = surface.GetDC();
        const GdiBrush brush(CreateSolidBrush(RGB(grey, grey, grey)));
        const SelectedObject selected(dc, brush.get());
        CoverOutside(opening, dc, geometry.cell.Intersection(surface.GetRect()));
    }
}

}  // namespace halvane
