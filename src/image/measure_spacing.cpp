/*
 * Finds how much length one pixel stands for where a measurement lies. Ultrasound regions are
 * asked first, because their scale holds for a part of the picture; a region's answer, even an
 * all-zero one, ends the search. Otherwise the first spacing attribute with a value decides, and
 * the unit text says where that spacing applies. Without one, distances are counted in pixels.
 */
#include "image/measure_spacing.h"

#include <optional>

#include "frame/resource_string.h"
#include "resource.h"

namespace halvane {
namespace {

/// Of Physical Units X Direction and Y Direction (PS3.3 C.8.5.5.1.15).
constexpr int CentimetresCode = 3;
constexpr int MillimetresPerCentimetre = 10;

// Both corners must lie inside, so a measurement that runs out of a region gets nothing from it.
bool Holds(const CMessage& region, const Rect& area) {
    const auto edge = [&](Tag location) { return Truncate(region.GetUL(location)); };
    const Rect bounds{edge(tag::RegionLocationMinX0), edge(tag::RegionLocationMinY0), edge(tag::RegionLocationMaxX1),
                      edge(tag::RegionLocationMaxY1)};
    return bounds.Contains(area.TopLeft()) && bounds.Contains(Point{area.right, area.bottom});
}

// The stored delta is in centimetres per pixel, which the caller has checked: 0.05 becomes 0.5 mm.
float DeltaInMillimetres(const CMessage& region, Tag delta) {
    return static_cast<float>(region.GetAttribute(delta)->GetBinary<double>() * MillimetresPerCentimetre);
}

std::optional<MeasureSpacing> FromUltrasoundRegions(const CMessage& image, const Rect& area) {
    for (const SmartPtr<CMessage>& region : image.GetSequenceItems(tag::SequenceOfUltrasoundRegions)) {
        if (!Holds(*region, area)) {
            continue;
        }
        if (region->GetUS(tag::PhysicalUnitsXDirection) != CentimetresCode ||
            region->GetUS(tag::PhysicalUnitsYDirection) != CentimetresCode) {
            return MeasureSpacing{};
        }
        const float x = DeltaInMillimetres(*region, tag::PhysicalDeltaX);
        const float y = DeltaInMillimetres(*region, tag::PhysicalDeltaY);
        // A region with a zero delta is passed over, and a later one that also holds the area may
        // still answer.
        if (x != 0 && y != 0) {
            return MeasureSpacing{.x = x, .y = y, .units = "mm", .physical = true};
        }
    }
    return std::nullopt;
}

}  // namespace

MeasureSpacing GetMeasureSpacing(const CMessage& image, const Rect& area) {
    if (const std::optional<MeasureSpacing> spacing = FromUltrasoundRegions(image, area)) {
        return *spacing;
    }
    constexpr std::pair<Tag, unsigned> sources[]{{tag::PixelSpacing, IDS_UNITS_MM},
                                                 {tag::ImagerPixelSpacing, IDS_UNITS_MM_AT_IMAGER},
                                                 {tag::ImagePlanePixelSpacing, IDS_UNITS_MM_AT_IMAGING_PLANE}};
    for (const auto& [source, units] : sources) {
        if (const SmartPtr<CDataElement> spacing = image.GetAttribute(source); spacing->GetVM() > 0) {
            // The first value is the distance between rows, hence y. If the second is zero, x
            // falls back to y and the pixel is taken as square.
            const auto y = static_cast<float>(spacing->GetValueDouble(1));
            const auto x = static_cast<float>(spacing->GetValueDouble(2));
            return {.x = x != 0 ? x : y, .y = y, .units = LoadResString(units), .physical = true};
        }
    }
    return {.x = 1, .y = 1, .units = LoadResString(IDS_UNITS_PIXELS)};
}

}  // namespace halvane
