#pragma once

#include <string>
#include <string_view>

#include "com/dispatch_table.h"

namespace halvane {

/// The bytes of a value for text that a host gives: the text in the system's ANSI code page, whatever the data set's
/// Specific Character Set. Text that the code page cannot hold exactly raises Error::TextNotInCodePage, since Windows
/// would put a look-alike or a "?" in place of what is missing, and in a query "?" matches any character
/// (PS3.4 C.2.2.2.4).
std::string HostTextToValue(std::wstring_view text);

namespace detail {

template <auto Pointer>
struct HostTextAccess;

template <class Self, std::string Self::*Pointer>
struct HostTextAccess<Pointer> {
    static std::string Read(Self& object) { return object.*Pointer; }
    static void Write(Self& object, const std::wstring& text) { object.*Pointer = HostTextToValue(text); }
};

}  // namespace detail

/// A property that is a data member, which holds what becomes a value.
template <auto Pointer>
Member HostTextField(DISPID id, const char* name, const char* help) {
    using Access = detail::HostTextAccess<Pointer>;
    return Property<&Access::Read, &Access::Write>(id, name, help);
}

}  // namespace halvane
