#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "com/dispatch_table.h"
#include "data/message.h"

namespace halvane {

/// The bytes for text that a host gives, in the system's ANSI code page: what names something, such as an AE title or
/// a path, and values that no Specific Character Set governs. Text that the code page cannot hold exactly raises
/// Error::TextNotInCharacterSet, since Windows would put a look-alike or a "?" in place of what is missing, and in a
/// query "?" matches any character (PS3.4 C.2.2.2.4).
std::string HostTextToValue(std::wstring_view text);

/// The bytes of a value of `vr` in a data set whose text is in `characterSet`, a value of (0008,0005). Without one,
/// text is in the code page, as the files and readers of such data sets take it; so is any VR that it does not govern.
/// A character that none of its sets holds raises Error::TextNotInCharacterSet.
std::string HostTextToValue(std::wstring_view text, VR vr, std::string_view characterSet);

/// In the character set of the data set, or for an item of the data set that holds it.
inline std::string HostTextToValue(std::wstring_view text, VR vr, const CMessage& dataSet) {
    return HostTextToValue(text, vr, dataSet.CharacterSet());
}

/// An argument that names something, such as an AE title, a host or a path: the code page must hold it exactly, since a
/// best fit would name something else.
struct HostName {
    /// For the module's own callers, whose names are in the code page already.
    HostName(std::string name) : text(std::move(name)) {}
    HostName(const char* name) : text(name) {}

    std::string text;
};

template <>
struct AutomationType<HostName> {
    static constexpr TypeDescription description{.type = VT_BSTR};
    static HostName From(const Variant& value) { return {HostTextToValue(value.As<std::wstring>())}; }
};

namespace detail {

template <auto Pointer>
struct HostTextAccess;

template <class Self, std::string Self::*Pointer>
struct HostTextAccess<Pointer> {
    static std::string Read(Self& object) { return object.*Pointer; }
    static void Write(Self& object, const std::wstring& text) { object.*Pointer = HostTextToValue(text); }
};

}  // namespace detail

/// A property that is a data member, which holds text in the code page.
template <auto Pointer>
Member HostTextField(DISPID id, const char* name, const char* help) {
    using Access = detail::HostTextAccess<Pointer>;
    return Property<&Access::Read, &Access::Write>(id, name, help);
}

}  // namespace halvane
