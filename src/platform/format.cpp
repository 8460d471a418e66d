#include "platform/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace halvane {
namespace {

struct Placeholder {
    bool leftAligned = false;
    bool zeroFilled = false;
    std::size_t width = 0;
    std::optional<int> precision;
    char conversion = '\0';
};

bool Take(std::string_view& text, char wanted) {
    const bool found = text.starts_with(wanted);
    text.remove_prefix(found ? 1 : 0);
    return found;
}

std::uint8_t TakeNumber(std::string_view& text) {
    std::uint8_t number = 0;
    text.remove_prefix(std::from_chars(text.data(), text.data() + text.size(), number).ptr - text.data());
    return number;
}

/// Reads what follows a '%'.
Placeholder TakePlaceholder(std::string_view& text) {
    Placeholder placeholder;
    placeholder.leftAligned = Take(text, '-');
    placeholder.zeroFilled = Take(text, '0');
    placeholder.width = TakeNumber(text);
    if (Take(text, '.')) {
        placeholder.precision = TakeNumber(text);
    }
    Take(text, 'l');
    if (!text.empty()) {
        placeholder.conversion = text.front();
        text.remove_prefix(1);
    }
    return placeholder;
}

template <class... Options>
std::string Digits(auto number, Options... options) {
    std::array<char, 640> buffer;  // the largest double in fixed notation, at the largest precision
    return {buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, options...).ptr};
}

std::string Print(double number, const Placeholder& placeholder) {
    const auto notation = placeholder.conversion == 'f'   ? std::chars_format::fixed
                          : placeholder.conversion == 'e' ? std::chars_format::scientific
                                                          : std::chars_format::general;
    return Digits(number, notation, placeholder.precision.value_or(6));
}

std::string PrintWhole(auto number, int base, const Placeholder& placeholder) {
    std::string text = Digits(number, base);
    const int sign = text.starts_with('-') ? 1 : 0;
    const int missing = placeholder.precision.value_or(0) + sign - static_cast<int>(text.size());
    return text.insert(sign, std::max(missing, 0), '0');
}

std::string Print(std::int64_t number, const Placeholder& placeholder) {
    // A negative 32-bit number is shown unsigned as its 32 bits, as printf would show it.
    const bool narrow = number < 0 && number >= std::numeric_limits<std::int32_t>::min();
    const std::uint64_t bits = narrow ? static_cast<std::uint32_t>(number) : static_cast<std::uint64_t>(number);
    switch (placeholder.conversion) {
        case 'u':
            return PrintWhole(bits, 10, placeholder);
        case 'x':
            return PrintWhole(bits, 16, placeholder);
        case 'X':
            return ToUpper(PrintWhole(bits, 16, placeholder));
        case 'c':
            return {static_cast<char>(number)};
        case 'f':
            return Print(static_cast<double>(number), placeholder);
        default:
            return PrintWhole(number, 10, placeholder);
    }
}

std::string Print(const std::string& text, const Placeholder& placeholder) {
    return placeholder.precision ? text.substr(0, *placeholder.precision) : text;
}

std::string Pad(std::string text, const Placeholder& placeholder) {
    const std::size_t missing = placeholder.width - std::min(placeholder.width, text.size());
    if (placeholder.leftAligned) {
        return text.append(missing, ' ');
    }
    if (placeholder.zeroFilled) {
        return text.insert(text.starts_with('-') ? 1 : 0, missing, '0');
    }
    return text.insert(0, missing, ' ');
}

}  // namespace

std::string FormatList(std::string_view format, std::initializer_list<FormatArgument> arguments) {
    std::string result;
    const FormatArgument* next = arguments.begin();
    for (std::size_t start = 0; (start = format.find('%')) != format.npos;) {
        result += format.substr(0, start);
        format.remove_prefix(start + 1);
        if (Take(format, '%') || next == arguments.end()) {
            result += '%';
            continue;
        }
        const Placeholder placeholder = TakePlaceholder(format);
        const auto print = [&](const auto& value) { return Print(value, placeholder); };
        result += Pad(std::visit(print, (next++)->value), placeholder);
    }
    return result += format;
}

}  // namespace halvane
