#pragma once

#include <string>

#include "data/message.h"
#include "platform/variant.h"

// Element values as automation values, and back.

namespace halvane {

/// What hosts get in place of an array without numbers.
inline constexpr char NoNumbers[] = "short, invalid data";

struct ValueRequest {
    static constexpr long Whole = 0;
    static constexpr long Count = -1;

    /// Whole, Count, or one of the values, from 1.
    long index = Whole;
    /// Set to decode text by the character set of this message (CMessage::CharacterSet); otherwise it is taken to be
    /// ANSI.
    const CMessage* characterSet = nullptr;
};

/// Whether a host sees the value as a list. The dictionary decides, not the number of values held.
bool IsMultiValued(Tag tag, VR vr);

/// For the samples of a curve, the VR that its Data Value Representation names; for any other tag, `vr`.
VR GetCurveVR(const CMessage& owner, Tag tag, VR vr);

/// Null for an element that is empty or absent; Empty for an index beyond the values of a list.
Variant GetValue(const CDataElement& element, CMessage& owner, const ValueRequest& request = {});

/// The stored value, or the decoded frames of Pixel Data, as an array of bytes.
Variant GetRawData(const CDataElement& element, CMessage& owner, long lowerBound);

/// A new element for `owner`, not yet put into it.
SmartPtr<CDataElement> MakeElementFromValue(const CMessage& owner, Tag tag, const Variant& value, VR vr = VR::None);

/// Replaces the message's element; a value that cannot be converted leaves the message as it was.
inline void SetValue(CMessage& message, Tag tag, const Variant& value, VR vr = VR::None) {
    message.SetAttribute(MakeElementFromValue(message, tag, value, vr));
}

// An OB value that belongs to no element, and so is not padded.
Variant BytesToVariant(std::span<const std::uint8_t> bytes);
std::string VariantToBytes(const Variant& value);

/// The element as one line of the log, with the length that it has in the stream. A sequence has two lines.
std::string DumpLine(const CDataElement& element, CMessage& owner, std::uint32_t length, bool sequenceStart);

}  // namespace halvane
