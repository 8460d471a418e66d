#include "image/presentation/applicable_item.h"

#include <algorithm>

#include "data/dicom_data_sets.h"
#include "platform/text.h"

namespace halvane {
namespace {

bool CoversFrame(const CMessage& reference, int frame) {
    const std::string frames = reference.GetString(tag::ReferencedFrameNumber);
    return frames.empty() || std::ranges::count(Split(frames, '\\'), frame, LeadingInteger) > 0;
}

}  // namespace

bool AppliesTo(const CMessage& item, const CMessage& image, int frame) {
    if (!item.GetAttribute(tag::ReferencedImageSequence)->Items()) {
        return true;
    }
    const std::string instance = image.GetString(tag::SOPInstanceUID);
    return std::ranges::any_of(item.GetSequenceItems(tag::ReferencedImageSequence), [&](const auto& reference) {
        return reference->GetString(tag::ReferencedSOPInstanceUID) == instance && CoversFrame(*reference, frame);
    });
}

SmartPtr<CMessage> FindPresentationItem(const ImageView& view, Tag sequence, int frame) {
    if (view.state.presentation) {
        for (const SmartPtr<CMessage>& item : view.state.presentation->GetSequenceItems(sequence)) {
            if (AppliesTo(*item, view.message, frame)) {
                return item;
            }
        }
    }
    return nullptr;
}

SmartPtr<CMessage> MakeItemFor(const CMessage& image) {
    const auto reference = Make<CMessage>();
    reference->AddString(tag::ReferencedSOPClassUID, image.GetString(tag::SOPClassUID));
    reference->AddString(tag::ReferencedSOPInstanceUID, image.GetString(tag::SOPInstanceUID));

    auto item = Make<CMessage>();
    item->SetSingleItemSequence(tag::ReferencedImageSequence, reference);
    return item;
}

}  // namespace halvane
