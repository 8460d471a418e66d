#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/win32.h"

namespace halvane {
namespace {

char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

template <class Number>
Number LeadingNumber(std::string_view text) {
    text = Trim(text);
    text.remove_prefix(text.starts_with('+') ? 1 : 0);
    Number number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

template <class Char>
std::basic_string_view<Char> TrimmedText(std::basic_string_view<Char> text, std::basic_string_view<Char> whiteSpace) {
    text.remove_prefix(std::min(text.find_first_not_of(whiteSpace), text.size()));
    return text.substr(0, text.find_last_not_of(whiteSpace) + 1);
}

}  // namespace

std::wstring Widen(std::string_view text, unsigned codePage) {
    const int length = static_cast<int>(text.size());
    std::wstring wide(MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

std::string Narrow(std::wstring_view text, unsigned codePage) {
    const int length = static_cast<int>(text.size());
    std::string narrow(WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                        nullptr);
    return narrow;
}

std::optional<std::string> NarrowExactly(std::wstring_view text, unsigned codePage) {
    if (text.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(text.size());
    // Without WC_NO_BEST_FIT_CHARS a missing character becomes a look-alike, such as "L" for "Ł", of which
    // lpUsedDefaultChar tells nothing. UTF-8, UTF-7 and the code pages that shift between character sets, such as
    // 50220, refuse the flag and the argument (Microsoft's documentation of WideCharToMultiByte); for them the text has
    // to come back unchanged.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* tellsDefault = &usedDefault;
    int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, tellsDefault);
    const DWORD failure = size == 0 ? GetLastError() : ERROR_SUCCESS;
    if (failure == ERROR_INVALID_FLAGS || failure == ERROR_INVALID_PARAMETER) {
        flags = 0;
        tellsDefault = nullptr;
        size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    }
    if (size == 0 || usedDefault) {
        return std::nullopt;
    }
    std::string narrow(size, '\0');
    const int written =
        WideCharToMultiByte(codePage, flags, text.data(), length, narrow.data(), size, nullptr, tellsDefault);
    if (written != size || usedDefault || (!tellsDefault && Widen(narrow, codePage) != text)) {
        return std::nullopt;
    }
    return narrow;
}

bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(std::wstring_view text) {
    return std::ranges::all_of(text, [](wchar_t c) { return c < 0x80; });
}

std::string ToUpper(std::string_view text) {
    std::string upper(text);
    std::ranges::transform(upper, upper.begin(), UpperCase);
    return upper;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, UpperCase, UpperCase);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text) {
    return TrimmedText<char>(text, " \t\n\v\f\r");
}

std::wstring_view Trim(std::wstring_view text) {
    return TrimmedText<wchar_t>(text, L" \t\n\v\f\r");
}

int LeadingInteger(std::string_view text) {
    return LeadingNumber<int>(text);
}

double LeadingDouble(std::string_view text) {
    const auto number = LeadingNumber<double>(text);
    return std::isfinite(number) ? number : 0;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t end = 0; (end = text.find(separator)) != text.npos; text.remove_prefix(end + 1)) {
        parts.push_back(text.substr(0, end));
    }
    parts.push_back(text);
    return parts;
}

}  // namespace halvane
