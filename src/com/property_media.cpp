/*
 * Carries a control's properties between variants and a stream or a property bag. Exchange calls
 * Load or Save for one property at a time. The stream classes ignore the name, so a reader has to
 * ask for the same types in the same order as they were written, while the bag classes find a
 * value by its name. A load that fails gives no value, and Exchange then takes the default; a save
 * that fails throws.
 */
#include "com/property_media.h"

#include <algorithm>

namespace halvane {

std::optional<Variant> PropertyStreamReader::Load(const char* /*name*/, VARTYPE type) {
    if (type == VT_BSTR) {
        return ReadText();
    }
    Variant number;
    number.vt = type;
    // The numbers in a variant's union share one address, so llVal serves for each size.
    return Read(&number.llVal, VariantValueSize(type)) ? std::optional(number) : std::nullopt;
}

std::optional<Variant> PropertyStreamReader::ReadText() {
    constexpr std::size_t Piece = 4096;  // the text grows only as fast as the stream bears out its length
    std::uint32_t length = 0;
    Read(&length, sizeof length);
    std::wstring text;
    while (!failed_ && text.size() < length) {
        const std::size_t start = text.size();
        // A length of 10000 is read as 4096, 4096 and 1808 units.
        text.resize(std::min<std::size_t>(length, start + Piece));
        Read(&text[start], (text.size() - start) * sizeof(wchar_t));
    }
    return failed_ ? std::nullopt : std::optional<Variant>(text);
}

bool PropertyStreamReader::Read(void* bytes, ULONG size) {
    ULONG read = 0;
    // A short read is a failure too, and after the first failure the stream isn't touched again.
    failed_ = failed_ || FAILED(stream_.Read(bytes, size, &read)) || read != size;
    return !failed_;
}

void PropertyStreamWriter::Save(const char* /*name*/, const Variant& value, bool /*isDefault*/) {
    if (value.Type() == VT_BSTR) {
        const std::wstring_view text = ViewBstr(value.bstrVal);
        const auto length = static_cast<std::uint32_t>(text.size());
        Write(&length, sizeof length);
        // The count leaves out the terminator, so an empty text is a count of 0 and nothing more.
        Write(text.data(), length * sizeof(wchar_t));
    } else {
        Write(&value.llVal, VariantValueSize(value.Type()));
    }
}

void PropertyStreamWriter::Write(const void* bytes, ULONG size) {
    ULONG written = 0;
    Check(stream_.Write(bytes, size, &written));
    if (written != size) {
        throw SystemError(STG_E_MEDIUMFULL);
    }
}

std::optional<Variant> PropertyBagReader::Load(const char* name, VARTYPE type) {
    Variant value;
    value.vt = type;
    if (FAILED(bag_.Read(Widen(name).c_str(), &value, errors_))) {
        return std::nullopt;
    }
    // Some bags hand over their text as it is, and a saved form reads the same in every country.
    Variant converted;
    return SUCCEEDED(value.ConvertTo(type, converted, LOCALE_INVARIANT)) ? std::optional(converted) : std::nullopt;
}

void PropertyBagWriter::Save(const char* name, const Variant& value, bool isDefault) {
    if (withDefaults_ || !isDefault) {
        Variant copy = value;
        Check(bag_.Write(Widen(name).c_str(), &copy));
    }
}

}  // namespace halvane
