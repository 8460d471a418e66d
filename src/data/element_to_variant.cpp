/*
 * Turns a stored element into the automation value that a host sees. GetValue deals with empty
 * elements and pixels first, then chooses a conversion by the kind of the VR and passes on the
 * requested index: the whole value, the count, or one value from 1. Text is decoded before it is
 * split, and lists of numbers become typed arrays. GetRawData and BytesToVariant ignore the VR and
 * deliver bytes.
 */
#include <algorithm>
#include <concepts>

#include "codec/bytes.h"
#include "data/character_set.h"
#include "data/date_time.h"
#include "data/dicom_data_sets.h"
#include "data/element_value.h"
#include "data/pixel_array.h"
#include "data/tag_values.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

bool IsWithin(long index, std::size_t count) {
    // Zero and negative indexes fail the first test, before the cast could make large unsigned
    // numbers of them.
    return index >= 1 && static_cast<std::size_t>(index) <= count;
}

// Text

std::wstring DecodedText(const CDataElement& element, VR vr, const CMessage* characterSet) {
    const std::string_view stored = element.GetString();
    // The value ends at its first NUL. Without one, `find` returns npos and `substr` keeps the
    // whole text.
    const std::string_view text = stored.substr(0, stored.find('\0'));
    return characterSet ? CUnicode::DecodeValue(text, vr, characterSet->CharacterSet()) : Widen(text);
}

/// Only decoded text can be split: the byte of a backslash also occurs inside multi-byte characters.
std::vector<std::wstring_view> SplitValues(std::wstring_view text) {
    std::vector<std::wstring_view> values;
    // The text `A\B` gives two values. Empty text gives one empty value, so the list is never
    // empty. The views point into the caller's characters and must not outlive them.
    for (std::size_t end = 0; (end = text.find(L'\\')) != text.npos; text.remove_prefix(end + 1)) {
        values.push_back(text.substr(0, end));
    }
    values.push_back(text);
    return values;
}

Variant TextList(std::wstring_view text, long index) {
    const std::vector<std::wstring_view> values = SplitValues(text);
    if (index == ValueRequest::Count) {
        return static_cast<long>(values.size());
    }
    if (index != ValueRequest::Whole) {
        return IsWithin(index, values.size()) ? Variant(values[index - 1]) : Variant();
    }
    Variant array = MakeArray(VT_BSTR, {{.count = values.size()}});
    // Detach gives each string up to the array, which frees it later. Otherwise the temporary Bstr
    // would free it at once and leave the array a dangling pointer.
    std::ranges::transform(values, SafeArray(array).Elements<BSTR>().begin(),
                           [](std::wstring_view value) { return Bstr(value).Detach(); });
    return array;
}

// Numbers

/// A stored item as a host sees it: a number as it is, and a tag as its number.
template <class Item>
Item HostNumber(Item item) {
    return item;
}

// For a Tag this overload wins over the template, being an equal match that is no template. Its
// result type makes BinaryToVariant build an array of longs for tags.
long HostNumber(Tag tag) {
    return TagToHost(tag);
}

template <class Item>
Variant BinaryToVariant(const CDataElement& element, long index, long lowerBound = 1) {
    using Number = decltype(HostNumber(Item{}));
    const std::size_t count = element.CountOf<Item>();
    if (index == ValueRequest::Count) {
        return static_cast<long>(count);
    }
    // Comes after the count, which is answered with 0. A request for the whole or for one value
    // gets the text instead.
    if (count == 0) {
        return NoNumbers;
    }
    if (index != ValueRequest::Whole) {
        // Requests count from 1, GetBinary from 0.
        return IsWithin(index, count) ? Variant(HostNumber(element.GetBinary<Item>(index - 1))) : Variant();
    }
    Variant array = MakeArray(VariantTypeOf<Number>, {{lowerBound, count}});
    // Items that hosts see unchanged are copied as one block, and `first` leaves out trailing
    // bytes that fill no whole item. Tags have to be converted one by one.
    if constexpr (std::same_as<Item, Number>) {
        CopyBytes(element.GetData().first(count * sizeof(Number)), SafeArray(array).Bytes());
    } else {
        const std::span<Number> numbers = SafeArray(array).Elements<Number>();
        for (std::size_t position = 0; position < count; ++position) {
            numbers[position] = HostNumber(element.GetBinary<Item>(position));
        }
    }
    return array;
}

/// Automation has no unsigned words or longs, so a list holds their bits in the signed type.
Variant NumberList(const CDataElement& element, VR vr, long index) {
    switch (vr) {
        case VR::OB:
            return BinaryToVariant<std::uint8_t>(element, index);
        case VR::OW:
        case VR::SS:
        case VR::US:
            // In a list, US 65535 appears as -1; SingleNumber returns the same two bytes as 65535.
            return BinaryToVariant<short>(element, index);
        case VR::FL:
        case VR::OF:
            return BinaryToVariant<float>(element, index);
        case VR::FD:
        case VR::OD:
            return BinaryToVariant<double>(element, index);
        case VR::AT:
            return BinaryToVariant<Tag>(element, index);
        default:
            return BinaryToVariant<long>(element, index);
    }
}

Variant SingleNumber(const CDataElement& element, VR vr, long index) {
    switch (vr) {
        case VR::OB:
        case VR::OW:
            // OB and OW are delivered as lists even where the tag takes a single value.
            return NumberList(element, vr, index);
        case VR::SS:
            return element.GetBinary<short>();
        case VR::FL:
        case VR::OF:
            return element.GetBinary<float>();
        case VR::FD:
        case VR::OD:
            return element.GetBinary<double>();
        case VR::AT:
            // A value too short for a tag is read as a plain number by the default case.
            if (element.CountOf<Tag>() > 0) {
                return TagToHost(element.GetBinary<Tag>());
            }
            [[fallthrough]];
        default:
            // The length decides, not the VR, since writers confuse US and UL.
            return element.CountOf<long>() > 0 ? element.GetBinary<long>() : long{element.GetBinary<std::uint16_t>()};
    }
}

// Sequences

Variant SequenceValue(const CDispPtr<DicomDataSets>& items, long index) {
    if (!items) {  // a host has given the VR to an element that holds bytes
        return index == ValueRequest::Count ? Variant(0) : Variant::Null();
    }
    if (index == ValueRequest::Count) {
        return items->Items().GetSize();
    }
    return index == ValueRequest::Whole ? Variant(items) : Variant(items->Items().GetAt(index));
}

}  // namespace

Variant GetValue(const CDataElement& element, CMessage& owner, const ValueRequest& request) {
    const bool counting = request.index == ValueRequest::Count;
    if (element.IsEmpty()) {
        return counting ? Variant(0) : Variant::Null();
    }
    // Pixel Data counts as one value, however many frames it has, and the index is not used
    // otherwise.
    if (element.PixelData()) {
        return counting ? Variant(1) : PixelsToSampleArray(*element.PixelData(), owner);
    }

    // Everything below must use this VR, because the samples of a curve follow the owner's Data
    // Value Representation and not the VR of the element.
    const VR vr = GetCurveVR(owner, element.GetTag(), element.GetEffectiveVR(owner));
    const bool multiple = IsMultiValued(element.GetTag(), vr);
    // A single value is counted without being converted. Sequences are excepted because
    // IsMultiValued is false for them, though they can hold several items.
    if (counting && !multiple && vr != VR::SQ) {
        return 1;
    }
    switch (TraitsOf(vr).kind) {
        case ValueKind::Text: {
            const std::wstring text = DecodedText(element, vr, request.characterSet);
            // A tag with a single value returns its text whole, backslashes included, and ignores
            // the index.
            return multiple ? TextList(text, request.index) : Variant(text);
        }
        case ValueKind::DateTime:
            return counting ? Variant(1) : DicomDateToVariant(element.GetString(), vr);
        case ValueKind::Numbers:
            return multiple ? NumberList(element, vr, request.index) : SingleNumber(element, vr, request.index);
        case ValueKind::Sequence:
            return SequenceValue(element.Items(), request.index);
        default:
            return counting ? Variant(1) : Variant("Unknown Data Type");
    }
}

Variant GetRawData(const CDataElement& element, CMessage& owner, long lowerBound) {
    // `lowerBound` is the index that the host sees for the first byte, in both branches. An
    // element without bytes gives the NoNumbers text, not an empty array.
    return element.PixelData() ? PixelsToByteArray(*element.PixelData(), owner, lowerBound)
                               : BinaryToVariant<std::uint8_t>(element, ValueRequest::Whole, lowerBound);
}

Variant BytesToVariant(std::span<const std::uint8_t> bytes) {
    return bytes.empty() ? Variant(NoNumbers) : MakeArray(bytes);
}

}  // namespace halvane
