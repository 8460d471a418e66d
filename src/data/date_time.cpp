#include "data/date_time.h"

#include <algorithm>
#include <chrono>
#include <optional>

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

/// Also in the older form HH:MM:SS.
std::optional<Date> ParseTime(std::string text) {
    if (text.find('-') != text.npos) {
        return std::nullopt;
    }
    for (const std::size_t colon : {5, 2}) {
        if (colon < text.size() && text[colon] == ':') {
            text.erase(colon, 1);
        }
    }
    return ParseDateTime(std::string(EpochText) + text);
}

/// The offset from UTC, &ZZXX, may follow any component.
std::string_view WithoutOffset(std::string_view text) {
    constexpr int LargestOffset = 1400;
    const std::size_t sign = text.find_last_of("+-");
    const std::string_view offset = sign == text.npos ? "" : text.substr(sign + 1);
    const bool isOffset = offset.size() == 4 && IsDigits(offset) && LeadingInteger(offset) <= LargestOffset;
    return isOffset ? text.substr(0, sign) : text;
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

std::optional<SYSTEMTIME> ReadAsDate(const Variant& value, VR vr) {
    if (value.IsEmpty() || (vr == VR::TM && value.Type() == VT_BSTR && IsDicomTime(value.As<std::string>()))) {
        return std::nullopt;
    }
    const std::optional<Date> date = value.TryAs<Date>();
    SYSTEMTIME time{};
    return date && VariantTimeToSystemTime(date->days, &time) ? std::optional(time) : std::nullopt;
}

}  // namespace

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
    const std::optional<std::string> text = value.IsNull() ? "" : value.TryAs<std::string>();
    if (!text) {
        ThrowDicomError(Error::InvalidDateVariant);
    }
    return *text;
}

}  // namespace halvane
