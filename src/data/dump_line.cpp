/*
 * Builds the one-line text of an element for the log: tag and length in hex, the letters of the
 * VR, then the value as GetValue returns it. A sequence gets only a start or end mark and Pixel
 * Data only its name, so neither is converted for the dump.
 */
#include "data/element_value.h"
#include "platform/format.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

std::string ValueText(const Variant& value, VR vr) {
    if (value.IsArray()) {
        return Format("Array of %i items", SafeArray(value).Count());
    }
    const std::string text = value.TryAs<std::string>().value_or("");
    const bool isInteger = vr == VR::UL || vr == VR::US || vr == VR::SL || vr == VR::SS;
    // Lists have left as arrays above, so only a single integer gets the hex form: US 512 becomes
    // "512 (0x200)".
    const std::optional<long> number = isInteger ? value.TryAs<long>() : std::nullopt;
    return number ? Format("%s (0x%X)", text, *number) : text;
}

}  // namespace

std::string DumpLine(const CDataElement& element, CMessage& owner, std::uint32_t length, bool sequenceStart) {
    const Tag tag = element.GetTag();
    const VR vr = element.GetEffectiveVR(owner);
    const std::string head = Format("(%04X,%04X) %04X %s ", tag.group, tag.element, length, VRText(vr));
    if (vr == VR::SQ) {
        return head + (sequenceStart ? " start" : " end");
    }
    return head + (tag == tag::PixelData ? "Pixel Data" : ValueText(GetValue(element, owner), vr));
}

}  // namespace halvane
