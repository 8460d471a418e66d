/*
 * Checks the letters or words that GetOrientationMarker gives for the edges of an image, from its
 * stored orientation, its flips and turns, and the host's own words. Markers joins the answers for
 * left, top, right and bottom into one string.
 */
#include "image/orientation_marker.h"

#include <gtest/gtest.h>

#include "frame/module_flags.h"
#include "platform/scope_exit.h"

namespace halvane::test {
namespace {

// The edge names vary in case to show that case does not matter, and "centre" is no edge and adds
// nothing. With no markers at all, npos + 1 is 0 and the result is empty.
std::wstring Markers(Tag source, const char* value, Orientation orientation = {}) {
    const SmartPtr<CMessage> image = Make<CMessage>();
    image->AddString(source, value);
    std::wstring markers;
    for (const char* edge : {"left", "Top", "RIGHT", "bottom", "centre"}) {
        markers += GetOrientationMarker(*image, edge, orientation) + L' ';
    }
    return markers.substr(0, markers.find_last_not_of(L' ') + 1);
}

constexpr char Axial[] = R"(1\0\0\0\1\0)";

TEST(OrientationMarker, NamesThePatientsDirectionsBeyondEachEdgeTheMainOneFirst) {
    EXPECT_EQ(Markers(tag::ImageOrientationPatient, Axial), L"R A L P");
    EXPECT_EQ(Markers(tag::ImageOrientationPatient, R"(0.7\0.7\0.1\0.01\0.3\-0.9)"), L"RAI SA LPS IP");
    EXPECT_EQ(Markers(tag::PatientOrientation, R"(L?P\F)"), L"RA S LP I");
    EXPECT_EQ(Markers(tag::PatientName, "Nobody"), L"");
}

TEST(OrientationMarker, FollowsFlipsAndTurns) {
    EXPECT_EQ(Markers(tag::ImageOrientationPatient, Axial, {.flipX = true}), L"L A R P");
    // The turn comes before the flip: R A L P turns into A R P L, and flipping left with right
    // gives P R A L.
    EXPECT_EQ(Markers(tag::ImageOrientationPatient, Axial, {.flipX = true, .transposed = true}), L"P R A L");
    EXPECT_EQ(Markers(tag::ImageOrientationPatient, Axial, {.flipY = true, .transposed = true}), L"A L P R");
}

TEST(OrientationMarker, UsesTheHostsWordsAndNoneWhereItGaveTooFew) {
    // The words are shared by the whole process, so they must be saved before they are replaced,
    // or later tests would see them.
    const ScopeExit restore([before = DirectionStrings()] { SetDirectionStrings(before); });
    SetDirectionStrings(LR"(Droite\Gauche\Avant)");
    EXPECT_EQ(Markers(tag::ImageOrientationPatient, Axial), L"Droite Avant Gauche");
}

}  // namespace
}  // namespace halvane::test
