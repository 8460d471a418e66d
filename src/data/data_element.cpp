/*
 * Holds a value as raw bytes, nested data sets or pixels, and interprets it only on request. Text
 * reads are layered: trimming, then splitting at backslashes, then parsing numbers. Codes that
 * depend on the data set are resolved against the message passed in.
 */
#include "data/data_element.h"

#include <algorithm>

#include "data/dicom_data_sets.h"
#include "data/dictionary.h"
#include "data/message.h"
#include "pixel/pixel_data.h"
#include "platform/text.h"

namespace halvane {

CDataElement::CDataElement(Tag tag, VR vr) : tag_(tag), vr_(vr), empty_(true) {}

// Zero bytes still give an element that is not empty, as empty_ stays false.
CDataElement::CDataElement(Tag tag, VR vr, std::string bytes) : tag_(tag), vr_(vr), bytes_(std::move(bytes)) {
    if (bytes_.size() % 2 != 0) {
        bytes_ += PadByte(vr);
    }
}

// empty_ is declared before items_, so the null test runs before the move.
CDataElement::CDataElement(Tag tag, CDispPtr<DicomDataSets> items)
    : tag_(tag), vr_(VR::SQ), empty_(!items), items_(std::move(items)) {}

CDataElement::CDataElement(SmartPtr<CPixelData> pixels)
    : tag_(tag::PixelData), vr_(VR::PD), empty_(!pixels), pixels_(std::move(pixels)) {}

CDataElement::~CDataElement() = default;

// One shared instance, so a SetVR on it would show everywhere.
SmartPtr<CDataElement> CDataElement::Absent() {
    static const SmartPtr<CDataElement> absent = [] {
        SmartPtr<CDataElement> element = Make<CDataElement>(Tag{}, VR::None);
        element->absent_ = true;
        return element;
    }();
    return absent;
}

VR CDataElement::GetEffectiveVR(const CMessage& owner) const {
    constexpr std::size_t ShortFormLimit = 0x10000;
    const VR stored = GetVR();
    const VR vr = stored == VR::Unassigned ? CDataDict::GetVR(tag_) : stored;
    switch (vr) {
        case VR::PD:
            return owner.GetBitsAllocated() == 8 ? VR::OB : VR::OW;
        case VR::Z2:
            return owner.IsSigned() ? VR::SS : VR::US;
        case VR::Z3:
            // 0x10000 bytes are one too many for a 16-bit length.
            return bytes_.size() < ShortFormLimit ? VR::US : VR::OW;
        case VR::Z5:
            return VR::OW;
        default:
            return vr;
    }
}

std::string_view CDataElement::GetString() const {
    using namespace std::string_view_literals;
    const std::string_view text = bytes_;
    // For nothing but padding, npos + 1 wraps to 0 and the text is empty.
    return Trim(text.substr(0, text.find_last_not_of("\0 "sv) + 1));
}

int CDataElement::GetVM() const {
    const std::string_view text = GetString();
    return text.empty() ? 0 : static_cast<int>(std::ranges::count(text, '\\')) + 1;
}

std::string_view CDataElement::GetValueString(int index) const {
    std::string_view text = GetString();
    // For "A\B", index 2 drops "A\" and gives "B"; index 3 finds no second separator. An index
    // below 1 acts as 1.
    for (; index > 1; --index) {
        const std::size_t separator = text.find('\\');
        if (separator == text.npos) {
            return {};
        }
        text.remove_prefix(separator + 1);
    }
    return text.substr(0, text.find('\\'));
}

int CDataElement::GetValueInt(int index) const {
    return LeadingInteger(GetValueString(index));
}

double CDataElement::GetValueDouble(int index) const {
    return LeadingDouble(GetValueString(index));
}

}  // namespace halvane
