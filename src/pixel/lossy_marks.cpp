#include "pixel/lossy_marks.h"

#include <algorithm>

#include "pixel/new_uid.h"
#include "platform/format.h"
#include "platform/text.h"

namespace halvane {
namespace {

void BecomeNewInstance(CMessage& copy) {
    const SmartPtr<CMessage> reference = Make<CMessage>();
    reference->AddString(tag::ReferencedSOPClassUID, copy.GetString(tag::SOPClassUID));
    reference->AddString(tag::ReferencedSOPInstanceUID, copy.GetString(tag::SOPInstanceUID));
    std::vector<SmartPtr<CMessage>> sources = copy.GetSequenceItems(tag::SourceImageSequence);
    sources.push_back(reference);
    copy.SetSequence(tag::SourceImageSequence, sources);
    copy.AddString(tag::SOPInstanceUID, NewUID());
}

std::string DerivedImageType(std::string_view type) {
    constexpr std::string_view Original = "ORIGINAL";
    if (StartsWithIgnoreCase(type, Original)) {
        type.remove_prefix(std::min(type.size(), Original.size() + 1));
    }
    if (type.empty()) {
        return "DERIVED";
    }
    return (StartsWithIgnoreCase(type, "DERIVED") ? "" : "DERIVED\\") + std::string(type);
}

}  // namespace

void MarkAsLossy(CMessage& copy, std::string_view derivation, bool newInstance) {
    if (newInstance) {
        BecomeNewInstance(copy);
    }
    copy.AddString(tag::LossyImageCompression, "01");
    copy.AddString(tag::DerivationDescription, derivation);
    copy.AddString(tag::ImageType, DerivedImageType(copy.GetString(tag::ImageType)));
}

void AddCompressionRatio(CMessage& copy, double ratio) {
    const std::string earlier = copy.GetString(tag::LossyImageCompressionRatio);
    copy.AddString(tag::LossyImageCompressionRatio, Format("%s%s%.2f", earlier, earlier.empty() ? "" : "\\", ratio));
}

}  // namespace halvane
