#pragma once

#include <string>

namespace halvane {

/// The local date and time in the strftime format of a string resource: IDS_CLOCK_FORMAT, IDS_TIMESTAMP_FORMAT or
/// IDS_DATE_FORMAT. It reads no setting and logs nothing.
std::string FormatCurrentTime(unsigned formatId);

}  // namespace halvane
