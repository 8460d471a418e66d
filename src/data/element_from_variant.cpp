/*
 * Turns an automation value into a new data element. MakeElementFromValue settles the VR and
 * unwraps a DicomAttribute; MakeElement then makes an empty element of null, refuses a list where
 * the tag takes one value, and hands the rest to the maker for pixels, text, dates, sequences or
 * numbers. The owner only supplies its character set and the VR of curve samples, and the result
 * is not put into it. A value that is refused ends in an exception, so no half-made element is
 * returned.
 */
#include "data/date_time.h"
#include "data/dicom_attribute.h"
#include "data/dicom_data_sets.h"
#include "data/dictionary.h"
#include "data/element_value.h"
#include "data/host_text.h"
#include "data/item_character_set.h"
#include "data/pixel_array.h"
#include "data/tag_values.h"
#include "data/variant_arrays.h"
#include "frame/error.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

// Text

std::wstring JoinedText(const SafeArray& array) {
    std::wstring joined;
    for (const std::wstring& value : ArrayWideStrings(array, OneBasedExtent(array))) {
        joined += joined.empty() ? value : L'\\' + value;
    }
    return joined;
}

SmartPtr<CDataElement> MakeTextElement(const CMessage& owner, Tag tag, VR vr, const Variant& value) {
    if (value.IsArray()) {
        return Make<CDataElement>(tag, vr, HostTextToValue(JoinedText(SafeArray(value)), vr, owner));
    }
    // Only a single value is trimmed here; the strings of an array are joined as ArrayWideStrings
    // returns them.
    const std::wstring text = VariantToWideText(value);
    return text.empty() ? Make<CDataElement>(tag, vr)
                        : Make<CDataElement>(tag, vr, HostTextToValue(Trim(text), vr, owner));
}

SmartPtr<CDataElement> MakeDateElement(Tag tag, VR vr, const Variant& value) {
    // An array is refused whatever its length, even for a tag with several values, whose arrays
    // MakeElement lets through.
    if (value.IsArray()) {
        ThrowDicomError(Error::DateTimeArray);
    }
    return Make<CDataElement>(tag, vr, VariantToDateString(value, vr));
}

// Numbers

bool IsNumberArray(const SafeArray& array) {
    const VARTYPE type = array.ElementType();
    // VT_VARIANT passes because its items are converted one at a time, and each may still fail
    // there.
    return array.Dimensions() <= 1 &&
           (type == VT_UI1 || type == VT_I2 || type == VT_I4 || type == VT_R4 || type == VT_R8 || type == VT_VARIANT);
}

/// Each value is converted to `Number`, and then cut down to `Stored`.
template <class Number, class Stored = Number>
std::string NumberBytes(const Variant& value) {
    std::string bytes;
    const auto append = [&](const Variant& item) {
        // US comes here with long and short: 65535 does not fit a short, but it passes as a long
        // and is then cut to the bytes FF FF.
        const auto number = static_cast<Stored>(VariantToNumber<Number>(item));
        bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
    };
    if (!value.IsArray()) {
        append(value);
        return bytes;
    }

    const SafeArray array(value);
    if (!IsNumberArray(array)) {
        ThrowDicomError(Error::InvalidArrayType);
    }
    const ArrayExtent extent = OneBasedExtent(array);
    // An array that already has the stored type is copied as one block, without conversion. For
    // shorts with `first` 1 and `count` 3, that is 6 bytes from offset 2.
    if (array.ElementType() == VariantTypeOf<Stored>) {
        const auto stored = array.Bytes().subspan(extent.first * sizeof(Stored), extent.count * sizeof(Stored));
        return {stored.begin(), stored.end()};
    }
    for (std::size_t i = 0; i < extent.count; ++i) {
        append(*array.At(extent.first + i));
    }
    return bytes;
}

std::string BinaryValue(VR vr, const Variant& value) {
    // clang-format off
    switch (vr) {
        case VR::OB:                                        return NumberBytes<std::uint8_t>(value);
        case VR::OW: case VR::SS: case VR::Z2: case VR::Z5: return NumberBytes<short>(value);
        case VR::US: case VR::Z3:                           return NumberBytes<long, short>(value);
        case VR::AT:                                        return HostTagsToBytes(value);
        case VR::OL: case VR::SL: case VR::UL:              return NumberBytes<long>(value);
        case VR::FL: case VR::OF:                           return NumberBytes<float>(value);
        case VR::FD: case VR::OD:                           return NumberBytes<double>(value);
        default: break;
    }
    // clang-format on
    const std::string letters = VRText(vr);
    // Reached by a VR without a number format above, such as UN. The error takes the two letters
    // as separate arguments, "U" and "N".
    ThrowDicomError(Error::UnknownVR, letters.substr(0, 1), letters.substr(1));
}

SmartPtr<CDataElement> MakeBinaryElement(Tag tag, VR vr, const Variant& value) {
    std::string bytes = BinaryValue(vr, value);
    // An empty array yields no bytes, and so an element without a value.
    return bytes.empty() ? Make<CDataElement>(tag, vr) : Make<CDataElement>(tag, vr, std::move(bytes));
}

// Pixels

/// A list of numbers that comes with a VR of its own is converted to that VR, as for any other tag.
CPixelBufferPtr PixelBytes(VR vr, const Variant& value) {
    // PD, single values and arrays of several dimensions are left to PixelsFromArray. A plain list
    // under another VR is converted by that VR: {1, 2} as OW becomes the four bytes 01 00 02 00.
    if (vr == VR::PD || !value.IsArray() || SafeArray(value).Dimensions() != 1) {
        return PixelsFromArray(value);
    }
    const std::string bytes = BinaryValue(vr, value);
    return CPixelBuffer::CopyOf({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

SmartPtr<CDataElement> MakePixelElement(Tag tag, VR vr, const Variant& value) {
    CPixelBufferPtr pixels = PixelBytes(vr, value);
    // Pixel Data holds a pixel object that takes over the buffer; any other tag with VR PD gets a
    // copy of the bytes as an ordinary value.
    if (tag == tag::PixelData) {
        return Make<CDataElement>(MakePixelDataFromBuffer(std::move(pixels)));
    }
    return Make<CDataElement>(tag, vr, std::string(pixels->Bytes().begin(), pixels->Bytes().end()));
}

// Sequences

SmartPtr<CDataElement> MakeSequenceElement(const CMessage& owner, Tag tag, const Variant& value) {
    if (value.Type() != VT_DISPATCH && value.Type() != VT_UNKNOWN) {
        ThrowDicomError(Error::SequenceItemNotObject);
    }
    CDispPtr<DicomDataSets> items = ObjectArgument<DicomDataSets>(value.Object());
    // The items must suit the character set of the message that will hold them. This has to come
    // before the move below, which leaves `items` without its object.
    ConvertItemText(*items, owner.CharacterSet());
    return Make<CDataElement>(tag, std::move(items));
}

SmartPtr<CDataElement> MakeElement(const CMessage& owner, Tag tag, VR vr, const Variant& value) {
    if (value.IsNull()) {
        return Make<CDataElement>(tag, vr);
    }
    // An array of one item passes as a single value. PD is exempt because its array holds samples,
    // not a list of values.
    if (value.IsArray() && vr != VR::PD && !IsMultiValued(tag, vr) && OneBasedExtent(SafeArray(value)).count > 1) {
        ThrowDicomError(Error::ArrayForSingleValuedElement);
    }
    // Tested before the kind of the VR, so that Pixel Data becomes a pixel object under OB or OW
    // too.
    if (vr == VR::PD || tag == tag::PixelData) {
        return MakePixelElement(tag, vr, value);
    }
    switch (TraitsOf(vr).kind) {
        case ValueKind::Text:
            return MakeTextElement(owner, tag, vr, value);
        case ValueKind::DateTime:
            return MakeDateElement(tag, vr, value);
        case ValueKind::Sequence:
            return MakeSequenceElement(owner, tag, value);
        default:
            return MakeBinaryElement(tag, vr, value);
    }
}

}  // namespace

SmartPtr<CDataElement> MakeElementFromValue(const CMessage& owner, Tag tag, const Variant& value, VR vr) {
    // A VR from the caller is used as it stands; only without one do the dictionary and, for curve
    // samples, the owner decide.
    if (vr == VR::None) {
        vr = GetCurveVR(owner, tag, CDataDict::GetVR(tag));
    }
    const BorrowedVariant given(value);
    // A DicomAttribute stands for the value it holds. Tag and VR remain those settled above, not
    // the ones of the attribute.
    if (const CDispPtr<DicomAttribute> attribute = TryObjectArgument<DicomAttribute>(given->Object())) {
        return MakeElement(owner, tag, vr, attribute->ValueToCopy());
    }
    return MakeElement(owner, tag, vr, *given);
}

std::string VariantToBytes(const Variant& value) {
    // Converting as OB makes one byte of each number, so the single value 7 gives one byte and not
    // the size of its automation type.
    return value.IsNull() ? "" : BinaryValue(VR::OB, value);
}

}  // namespace halvane
