#pragma once

#include <cstdint>
#include <vector>

#include "frame/automation_object.h"
#include "frame/host_value.h"
#include "image/labels/label.h"

namespace halvane {

class DicomImage;
class DicomLabels;

/// A font's size is a currency value.
constexpr std::int64_t FontUnitsPerPoint = 10000;

/// One annotation as hosts see it.
class DicomLabel final : public AddressCmdTarget {
public:
    DicomLabel();
    ~DicomLabel() override;

    /// With a font of its own, in no collection.
    CDispPtr<DicomLabel> Clone() const;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    Label& State() { return state_; }
    const Label& State() const { return state_; }
    /// Hosts change the font through this very object.
    IFont& Font() const;

    const HostValue& HostTag() const { return hostTag_; }
    void SetHostTag(HostValue tag) { hostTag_ = std::move(tag); }

    /// Null for none. The collection sets and clears it.
    DicomLabels* Owner() const { return owner_; }
    void SetOwner(DicomLabels* owner) { owner_ = owner; }
    /// The image whose collection holds the label, tied or not; null for none.
    CDispPtr<DicomImage> OwnerImage() const;
    /// The same for a tied label; raises error 414 for any other, and when there is no image.
    CDispPtr<DicomImage> GetImage() const;

private:
    Label state_;
    CInterfacePtr<IFont> font_;
    HostValue hostTag_;
    HostObject<IDispatch> tagObject_;
    DicomLabels* owner_ = nullptr;
};

/// The ROI properties, Threshold, BoundingPolygon, TickSpacing and Rescale.
std::vector<Member> LabelMeasurementMembers();

}  // namespace halvane
