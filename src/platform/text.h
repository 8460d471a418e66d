#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Narrow strings are in the system's ANSI code page, or are the bytes of a DICOM value. Wide strings are for what
// has to keep every character: file names and decoded text.

namespace halvane {

constexpr unsigned AnsiCodePage = 0;

/// Both conversions give an empty string when the code page is not installed.
std::wstring Widen(std::string_view text, unsigned codePage = AnsiCodePage);
std::string Narrow(std::wstring_view text, unsigned codePage = AnsiCodePage);
/// None when the code page cannot hold every character as it is, where Narrow would put in a look-alike or a default
/// character, and when the code page is not installed.
std::optional<std::string> NarrowExactly(std::wstring_view text, unsigned codePage = AnsiCodePage);

bool IsAscii(std::string_view text);
bool IsAscii(std::wstring_view text);

// Only the ASCII letters have a case here, whatever the host's locale.
std::string ToUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

/// Without white space at either end.
std::string_view Trim(std::string_view text);
std::wstring_view Trim(std::wstring_view text);

// The number with which a text begins, after any white space; 0 when there is none, or none that is finite and fits.
int LeadingInteger(std::string_view text);
double LeadingDouble(std::string_view text);

/// Empty parts are kept, so the result has one part more than the text has separators.
std::vector<std::string_view> Split(std::string_view text, char separator);

}  // namespace halvane
