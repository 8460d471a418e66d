/*
 * Works out which of the patient's directions lie beyond an edge of the displayed picture. The
 * edge becomes a direction on the screen, is turned back into the stored image, and so picks
 * either the row or the column. The patient's directions along that line come from the cosines or,
 * without them, from the stored letters. They are reversed if the edge lies toward the first
 * pixel, and then put into the display strings.
 */
#include "image/orientation_marker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ranges>
#include <vector>

#include "frame/module_flags.h"
#include "platform/text.h"

namespace halvane {
namespace {

/// The patient's directions, as Patient Orientation names them: the negative and the positive end of x, y and z
/// (PS3.3 C.7.6.2.1.1). DirectionStrings has the same order.
constexpr std::string_view DirectionCodes = "RLAPFH";

/// A position in DirectionCodes.
using Direction = std::size_t;

// An axis within about 0.6 degrees of a right angle to the line adds no letter.
constexpr double NegligibleCosine = 0.01;

// Opposites are neighbours, at an even position and the odd one after it: 4 (F) and 5 (H).
Direction Opposite(Direction direction) {
    return direction ^ 1;
}

/// From the middle of the picture toward the edge.
std::optional<Point> Outward(std::string_view edge) {
    constexpr std::pair<std::string_view, Point> edges[]{
        {"LEFT", {-1, 0}}, {"RIGHT", {1, 0}}, {"TOP", {0, -1}}, {"BOTTOM", {0, 1}}};
    for (const auto& [name, outward] : edges) {
        if (EqualsIgnoreCase(edge, name)) {
            return outward;
        }
    }
    return std::nullopt;
}

// Largest cosine first, and equal ones in the order x, y, z. For (0.8, 0, -0.6) this gives L, then
// F.
std::vector<Direction> FromCosines(const CDataElement& cosines, int firstValue) {
    const auto cosine = [&](int axis) { return cosines.GetValueDouble(firstValue + axis); };
    const auto magnitude = [&](int axis) { return std::abs(cosine(axis)); };
    std::array axes{0, 1, 2};
    std::ranges::stable_sort(axes, std::greater{}, magnitude);

    std::vector<Direction> directions;
    for (const int axis : axes) {
        if (magnitude(axis) > NegligibleCosine) {
            directions.push_back(2 * axis + (cosine(axis) > 0 ? 1 : 0));
        }
    }
    return directions;
}

std::vector<Direction> FromCodes(std::string_view codes) {
    std::vector<Direction> directions;
    for (const char code : codes) {
        // Characters that name no direction are skipped, lower-case letters among them.
        if (const Direction direction = DirectionCodes.find(code); direction != DirectionCodes.npos) {
            directions.push_back(direction);
        }
    }
    return directions;
}

/// Where one goes from the first stored pixel along its row, or else down its column.
std::vector<Direction> DirectionsAlong(const CMessage& image, bool row) {
    const SmartPtr<CDataElement> cosines = image.GetAttribute(tag::ImageOrientationPatient);
    if (cosines->GetVM() > 0) {
        return FromCosines(*cosines, row ? 1 : 4);
    }
    return FromCodes(image.GetAttribute(tag::PatientOrientation)->GetValueString(row ? 1 : 2));
}

std::vector<std::wstring> SplitOrientationLetters() {
    const std::wstring text = DirectionStrings();
    std::vector<std::wstring> letters;
    for (const auto part : std::views::split(text, L'\\')) {
        letters.emplace_back(part.begin(), part.end());
    }
    // Missing entries become empty strings, so that every direction can index the list.
    letters.resize(DirectionCodes.size());
    return letters;
}

}  // namespace

std::wstring GetOrientationMarker(const CMessage& image, std::string_view edge, Orientation orientation) {
    const std::optional<Point> displayed = Outward(edge);
    if (!displayed) {
        return {};
    }
    // With a size of zero a flip just changes the sign, so the point is treated as a direction.
    // Under a clockwise quarter turn, left (-1, 0) becomes (0, 1), which is down the stored
    // column.
    const Point stored = orientation.ToStored(*displayed, Size{});
    const bool backward = stored.x < 0 || stored.y < 0;
    const std::vector<std::wstring> letters = SplitOrientationLetters();
    std::wstring marker;
    for (const Direction direction : DirectionsAlong(image, stored.x != 0)) {
        marker += letters[backward ? Opposite(direction) : direction];
    }
    return marker;
}

}  // namespace halvane
