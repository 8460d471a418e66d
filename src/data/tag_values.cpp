/*
 * Turns what a host passes as tags, one Variant or an array of them, into the stored bytes of an
 * AT value. HostTagsToBytes sends each element through HostTag, which parses strings as
 * hexadecimal text and takes other types as a packed 32-bit number. Both paths end in a Tag, which
 * AppendTag writes as four bytes. Input that names no tag raises an error before anything is
 * returned, so a caller gets the whole list or nothing.
 */
#include "data/tag_values.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "data/variant_arrays.h"
#include "frame/error.h"
#include "platform/safe_array.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr std::size_t DigitsOfANumber = 4;

// Exactly four digits count, so "10" is refused rather than read as 0x0010. from_chars takes no
// "0x", sign or leading blank, and the check on `stop` refuses "7FEG".
std::optional<std::uint16_t> HexNumber(std::string_view digits) {
    std::uint16_t number = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number, 16);
    const bool whole = digits.size() == DigitsOfANumber && error == std::errc{} && stop == end;
    return whole ? std::optional(number) : std::nullopt;
}

/// "ggggeeee", or the two numbers apart, as in "(gggg,eeee)" or "gggg, eeee".
std::optional<Tag> TextToTag(std::string_view text) {
    text = Trim(text);
    if (text.starts_with('(') && text.ends_with(')')) {
        text = text.substr(1, text.size() - 2);
    }
    std::string_view group;
    std::string_view element;
    // Without a comma or eight digits both views stay empty, and HexNumber refuses them. A second
    // comma stays in `element` and fails there.
    if (const std::size_t comma = text.find(','); comma != text.npos) {
        group = Trim(text.substr(0, comma));
        element = Trim(text.substr(comma + 1));
    } else if (text.size() == 2 * DigitsOfANumber) {
        group = text.substr(0, DigitsOfANumber);
        element = text.substr(DigitsOfANumber);
    }
    const std::optional<std::uint16_t> groupNumber = HexNumber(group);
    const std::optional<std::uint16_t> elementNumber = HexNumber(element);
    return groupNumber && elementNumber ? std::optional(Tag{*groupNumber, *elementNumber}) : std::nullopt;
}

/// A Long holds the tags of groups 8000 and above as negative numbers, and a script may give them as Doubles.
Tag NumberToTag(const Variant& value) {
    const auto number = VariantToNumber<std::int64_t>(value);
    if (number < INT32_MIN || number > UINT32_MAX) {
        ThrowDicomError(Error::InvalidVariant);
    }
    // The cast wraps modulo 2^32: -2147483632 becomes 0x80000010, the tag (8000,0010).
    const auto key = static_cast<std::uint32_t>(number);
    return {static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key)};
}

Tag HostTag(const Variant& value) {
    // The mask drops the by-reference flag, so a string passed by reference is still parsed as
    // text.
    if ((value.Type() & VT_TYPEMASK) != VT_BSTR) {
        return NumberToTag(value);
    }
    // Only ASCII names a tag, so no code page's best fit can make one out of other characters.
    const std::wstring text = value.As<std::wstring>();
    const std::optional<Tag> tag = IsAscii(text) ? TextToTag(Narrow(text)) : std::nullopt;
    if (!tag) {
        ThrowDicomError(Error::InvalidVariant);
    }
    return *tag;
}

bool IsTagArray(const SafeArray& array) {
    const VARTYPE type = array.ElementType();
    return array.Dimensions() <= 1 && (type == VT_UI1 || type == VT_I2 || type == VT_I4 || type == VT_R4 ||
                                       type == VT_R8 || type == VT_VARIANT || type == VT_BSTR);
}

// Copies each number in the machine's own byte order; on a little endian one (7FE0,0010) becomes
// E0 7F 10 00.
void AppendTag(std::string& bytes, Tag tag) {
    bytes.append(reinterpret_cast<const char*>(&tag.group), sizeof tag.group);
    bytes.append(reinterpret_cast<const char*>(&tag.element), sizeof tag.element);
}

}  // namespace

std::string HostTagsToBytes(const Variant& value) {
    std::string bytes;
    if (!value.IsArray()) {
        AppendTag(bytes, HostTag(value));
        return bytes;
    }
    const SafeArray array(value);
    if (!IsTagArray(array)) {
        ThrowDicomError(Error::InvalidArrayType);
    }
    const ArrayExtent extent = OneBasedExtent(array);
    for (std::size_t position = extent.first; position < extent.End(); ++position) {
        AppendTag(bytes, HostTag(*array.At(position)));
    }
    return bytes;
}

}  // namespace halvane
