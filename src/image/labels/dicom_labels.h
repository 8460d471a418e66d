#pragma once

#include <vector>

#include "frame/host_value.h"
#include "frame/owner_array.h"
#include "image/labels/dicom_label.h"

namespace halvane {

/// The labels of an image or a viewer, or a list of labels that belong elsewhere.
class DicomLabels final : public AddressCmdTarget {
public:
    /// The image is not held: it calls ForgetImage before it goes.
    explicit DicomLabels(DicomImage* image = nullptr);
    ~DicomLabels() override;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    /// Only to read: members come and go through the functions below.
    const COwnerArray<DicomLabel>& Items() const { return items_; }

    /// Null for none.
    CDispPtr<DicomImage> Image() const;
    void ForgetImage();

    /// Becomes the owner of the label or, if it has one already, of a copy.
    void AddLabel(CDispPtr<DicomLabel> label);
    /// Lists the label without becoming its owner.
    void AddRaw(CDispPtr<DicomLabel> label);
    std::vector<CDispPtr<DicomLabel>> Snapshot() const;
    void Clear();

    bool AnyNotImageTied() const;
    /// Whether some label has a colour that is not a grey.
    bool IsColour() const;

private:
    void Remove(long position);
    void Move(long position, long destination);
    void Disown(DicomLabel& label) const;

    COwnerArray<DicomLabel> items_;
    DicomImage* image_;
    HostValue hostTag_;
};

}  // namespace halvane
