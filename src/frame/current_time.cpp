#include "frame/current_time.h"

#include <array>
#include <ctime>

#include "frame/resource_string.h"
#include "platform/win32.h"

namespace halvane {

std::string FormatCurrentTime(unsigned formatId) {
    // The C runtime's own local time would follow a TZ variable rather than the system's time zone.
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::tm time{.tm_sec = now.wSecond,
                       .tm_min = now.wMinute,
                       .tm_hour = now.wHour,
                       .tm_mday = now.wDay,
                       .tm_mon = now.wMonth - 1,
                       .tm_year = now.wYear - 1900,
                       .tm_wday = now.wDayOfWeek};
    std::array<char, 64> text;
    return {text.data(), std::strftime(text.data(), text.size(), LoadSystemChoiceString(formatId).c_str(), &time)};
}

}  // namespace halvane
