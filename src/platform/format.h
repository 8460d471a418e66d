#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/text.h"

namespace halvane {

struct FormatArgument {
    template <class T>
    requires std::integral<T> || std::is_enum_v<T> FormatArgument(T number)
        : value(static_cast<std::int64_t>(number)) {}
    FormatArgument(double number) : value(number) {}
    FormatArgument(std::string_view text) : value(std::string(text)) {}
    FormatArgument(std::wstring_view text) : value(Narrow(text)) {}

    std::variant<std::int64_t, double, std::string> value;
};

std::string FormatList(std::string_view format, std::initializer_list<FormatArgument> arguments);

/// printf notation (d i u x X c s f e g, with the flags - and 0, width and precision), safe for formats that come from
/// resources: an argument is printed as what it is, and a placeholder without one stays as it stands. The decimal
/// point is '.' whatever the host's locale.
template <class... Arguments>
std::string Format(std::string_view format, const Arguments&... arguments) {
    return FormatList(format, {FormatArgument(arguments)...});
}

}  // namespace halvane
