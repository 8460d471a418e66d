#include "data/date_time.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "data/host_text.h"
#include "frame/error.h"

namespace halvane {
namespace {

namespace chrono = std::chrono;

constexpr std::string_view Digits = "0123456789";
constexpr std::size_t DateLength = 8;  // YYYYMMDD
constexpr std::size_t TimeLength = 6;  // HHMMSS

/// Day 0 of automation dates, which a time of day carries as its date.
constexpr chrono::sys_days Epoch = chrono::year{1899} / 12 / 30;
constexpr std::string_view EpochText = "18991230";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsDigits(std::string_view text) {
    return text.find_first_not_of(Digits) == text.npos;
}

/// From YYYYMMDDHHMMSS. Digits that are missing are zeros, and whatever follows is not read.
std::optional<Date> ParseDateTime(std::string digits) {
    digits.resize(DateLength + TimeLength, '0');
    if (!IsDigits(digits)) {
        return std::nullopt;
    }
    const auto field = [&](std::size_t start, std::size_t length = 2) {
        return LeadingInteger(std::string_view(digits).substr(start, length));
    };
    constexpr chrono::year FirstYear{100};
    const chrono::year_month_day day = chrono::year{field(0, 4)} / field(4) / field(6);
    const chrono::hours hour{field(8)};
    const chrono::minutes minute{field(10)};
    const chrono::seconds second{field(12)};
    if (!day.ok() || day.year() < FirstYear || hour.count() > 23 || minute.count() > 59 || second.count() > 59) {
        return std::nullopt;
    }
    // Before the epoch the days count backwards, but the fraction still runs from midnight.
    const double days = (chrono::sys_days{day} - Epoch).count();
    const double fraction = chrono::duration<double>(hour + minute + second) / chrono::days{1};
    return Date{days < 0 ? days - fraction : days + fraction};
}

/// Also in the older form YYYY.MM.DD.
std::optional<Date> ParseDate(std::string text) {
    if (text.size() == DateLength + 2 && text[4] == text[7] && (text[4] == '.' || text[4] == '-' || text[4] == '/')) {
        text.erase(7, 1).erase(4, 1);
    }
    return text.size() == DateLength ? ParseDateTime(text) : std::nullopt;
}

/// Also in the older form HH:MM:SS, which like the older date has its separator at both places: "14:3015" is no time.
std::optional<Date> ParseTime(std::string text) {
    constexpr std::size_t FirstColon = 2;
    constexpr std::size_t SecondColon = 5;
    const auto colonAt = [&](std::size_t place) { return place < text.size() && text[place] == ':'; };
    if (text.find('-') != text.npos || (text.size() > SecondColon && colonAt(FirstColon) != colonAt(SecondColon))) {
        return std::nullopt;
    }
    for (const std::size_t colon : {SecondColon, FirstColon}) {
        if (colonAt(colon)) {
            text.erase(colon, 1);
        }
    }
    return ParseDateTime(std::string(EpochText) + text);
}

/// &ZZXX, as a DT value ends and as Timezone Offset From UTC (0008,0201) is written.
std::optional<chrono::minutes> OffsetFromUtc(std::string_view text) {
    constexpr std::size_t Length = 5;
    constexpr int LargestOffset = 1400;
    if (text.size() != Length || (text[0] != '+' && text[0] != '-')) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(1);
    if (!IsDigits(digits) || LeadingInteger(digits) > LargestOffset) {
        return std::nullopt;
    }
    const chrono::minutes offset =
        chrono::hours{LeadingInteger(digits.substr(0, 2))} + chrono::minutes{LeadingInteger(digits.substr(2))};
    return text[0] == '+' ? offset : -offset;
}

/// The offset from UTC may follow any component.
std::string_view WithoutOffset(std::string_view text) {
    const std::size_t sign = text.find_last_of("+-");
    return sign != text.npos && OffsetFromUtc(text.substr(sign)) ? text.substr(0, sign) : text;
}

std::optional<Date> Parse(std::string_view text, VR vr) {
    switch (vr) {
        case VR::DA:
            return ParseDate(std::string(text));
        case VR::DT:
            return ParseDateTime(std::string(WithoutOffset(text)));
        case VR::TM:
            return ParseTime(std::string(text));
        default:
            ThrowDicomError(Error::BadDateTimeVR);
    }
}

/// A time or range of times in DICOM's form. The system would read "10-12" as a day, and "000001.000010" as 01:10.
bool IsDicomTime(std::string_view text) {
    const std::vector<std::string_view> ends = Split(text, '-');
    return ends.size() <= 2 &&
           std::ranges::all_of(ends, [](std::string_view end) { return IsDigits(end.substr(0, TimeLength)); });
}

/// The texts between the numbers of a text that begins with one: "1998-07/04" has "-" and "/".
std::vector<std::string_view> Separators(std::string_view text) {
    std::vector<std::string_view> separators;
    for (std::size_t number = 0; number < text.size() && IsDigit(text[number]);) {
        const std::size_t separator = text.find_first_not_of(Digits, number);
        number = text.find_first_of(Digits, separator);
        if (number != text.npos) {
            separators.push_back(text.substr(separator, number - separator));
        }
    }
    return separators;
}

/// A date or a time has one separator at both places (PS3.5 6.2 and its older forms), but the system reads "1998-07/04"
/// and "1998 07-04" as days and "14.30:15" as a time. So the first two separators must be the same in each word, and
/// between the first three numbers of the text, unless a colon shows that a time comes first.
bool HasMixedSeparators(std::string_view text) {
    const auto differ = [](const std::vector<std::string_view>& separators) {
        return separators.size() >= 2 && separators[0] != separators[1];
    };
    if (std::ranges::any_of(Split(text, ' '), [&](std::string_view word) { return differ(Separators(word)); })) {
        return true;
    }
    std::vector<std::string_view> separators = Separators(text);
    separators.resize(std::min<std::size_t>(separators.size(), 2));
    for (std::string_view& separator : separators) {
        separator = Trim(separator).empty() ? " " : Trim(separator);
    }
    return std::ranges::none_of(separators,
                                [](std::string_view separator) { return separator.find(':') != separator.npos; }) &&
           differ(separators);
}

std::optional<SYSTEMTIME> ReadAsDate(const Variant& value, VR vr) {
    if (value.IsEmpty()) {
        return std::nullopt;
    }
    if (value.Type() == VT_BSTR) {
        const auto text = value.As<std::string>();
        if ((vr == VR::TM && IsDicomTime(text)) || HasMixedSeparators(text)) {
            return std::nullopt;
        }
    }
    const std::optional<Date> date = value.TryAs<Date>();
    SYSTEMTIME time{};
    return date && VariantTimeToSystemTime(date->days, &time) ? std::optional(time) : std::nullopt;
}

/// The components of a DT value before its fraction, from the year to the seconds (PS3.5 6.2).
std::optional<chrono::sys_seconds> ParseDateTimeComponents(std::string_view digits) {
    constexpr std::size_t YearLength = 4;
    if (digits.size() < YearLength || digits.size() > DateLength + TimeLength || digits.size() % 2 != 0 ||
        !IsDigits(digits)) {
        return std::nullopt;
    }
    const std::string whole = std::string(digits) + std::string("0101000000").substr(digits.size() - YearLength);
    const auto field = [&](std::size_t start, std::size_t length = 2) {
        return LeadingInteger(std::string_view(whole).substr(start, length));
    };
    const chrono::year_month_day day = chrono::year{field(0, 4)} / field(4) / field(6);
    const chrono::hours hour{field(8)};
    const chrono::minutes minute{field(10)};
    const chrono::seconds second{field(12)};
    // A leap second is 60.
    if (!day.ok() || hour.count() > 23 || minute.count() > 59 || second.count() > 60) {
        return std::nullopt;
    }
    return chrono::sys_days{day} + hour + minute + second;
}

}  // namespace

std::optional<chrono::sys_time<chrono::microseconds>> DateTimeInstant(std::string_view text,
                                                                      std::string_view dataSetOffset) {
    constexpr std::size_t FractionLength = 6;
    const std::string_view local = WithoutOffset(text);
    const std::size_t point = local.find('.');
    const std::optional<chrono::sys_seconds> seconds = ParseDateTimeComponents(local.substr(0, point));
    if (!seconds) {
        return std::nullopt;
    }
    chrono::sys_time<chrono::microseconds> instant = *seconds;
    if (point != local.npos) {
        const std::string_view fraction = local.substr(point + 1);
        if (point != DateLength + TimeLength || fraction.empty() || fraction.size() > FractionLength ||
            !IsDigits(fraction)) {
            return std::nullopt;
        }
        instant +=
            chrono::microseconds{LeadingInteger(std::string(fraction).append(FractionLength - fraction.size(), '0'))};
    }
    const std::optional<chrono::minutes> fromUtc =
        OffsetFromUtc(local.size() < text.size() ? text.substr(local.size()) : Trim(dataSetOffset));
    return fromUtc ? instant - *fromUtc : instant;
}

Variant DicomDateToVariant(std::string_view text, VR vr) {
    if (text.empty()) {
        return Variant::Null();
    }
    const std::optional<Date> date = Parse(text, vr);
    const bool hasMoreValues = text.find('\\') != text.npos;
    return date && !hasMoreValues ? Variant(*date) : Variant(text);
}

std::string VariantToDateString(const Variant& value, VR vr) {
    if (const std::optional<SYSTEMTIME> time = ReadAsDate(value, vr)) {
        return (vr == VR::TM ? "" : Format("%04i%02i%02i", time->wYear, time->wMonth, time->wDay)) +
               (vr == VR::DA ? "" : Format("%02i%02i%02i", time->wHour, time->wMinute, time->wSecond));
    }
    if (value.IsNull()) {
        return "";
    }
    const std::optional<std::wstring> text = value.TryAs<std::wstring>();
    if (!text) {
        ThrowDicomError(Error::InvalidDateVariant);
    }
    return HostTextToValue(*text);
}

}  // namespace halvane
