/*
 * Decides whether hosts see a value as a list, and which VR the samples of a curve have, from the
 * tag, the data dictionary and the owner rather than from the value itself.
 */
#include "data/element_value.h"

#include <algorithm>
#include <array>

#include "data/dictionary.h"

namespace halvane {
namespace {

/// The dictionary gives these a VM of 1, however many numbers they hold.
bool IsBulkData(VR vr) {
    constexpr std::array Bulk{VR::OB, VR::OD, VR::OF, VR::OL, VR::OW, VR::PD, VR::UN, VR::Z5};
    return std::ranges::find(Bulk, vr) != Bulk.end();
}

bool HoldsCurveSamples(Tag tag) {
    // Curves repeat the same elements in several groups. Clearing the low byte leads each back to
    // the first: 0x5004 becomes 0x5000.
    const Tag first = tag.InGroup(tag.group & 0xFF00);
    return first == tag::CoordinateStartValue || first == tag::CoordinateStepValue || first == tag::CurveData;
}

}  // namespace

bool IsMultiValued(Tag tag, VR vr) {
    constexpr std::uint16_t LastPrivateCreator = 0xFF;
    // Private elements up to 0xFF name the creator of a block, and so hold one value.
    if (vr == VR::SQ || (tag.IsPrivate() && tag.element <= LastPrivateCreator)) {
        return false;
    }
    return CDataDict::GetVM(tag) != "1" || IsBulkData(CDataDict::GetVR(tag));
}

VR GetCurveVR(const CMessage& owner, Tag tag, VR vr) {
    if (!HoldsCurveSamples(tag)) {
        return vr;
    }
    constexpr std::array Representations{VR::US, VR::SS, VR::FL, VR::FD, VR::SL};
    const std::size_t representation = owner.GetUS(tag::DataValueRepresentation.InGroup(tag.group));
    // The representation is an index into the table: 2 gives FL, and 5 or more gives OB.
    return representation < Representations.size() ? Representations[representation] : VR::OB;
}

}  // namespace halvane
