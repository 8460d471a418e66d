#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "data/vr.h"
#include "platform/variant.h"

// The text of DA, DT and TM values (PS3.5 section 6.2) as automation dates, and back.

namespace halvane {

/// Null for no text, a date for one valid date or time (less any fraction and offset), otherwise the text itself.
/// Raises Error::BadDateTimeVR for any other VR.
Variant DicomDateToVariant(std::string_view text, VR vr);

/// A DT value as a point in time, by which values can be ordered: in UTC where the value gives its offset from UTC, or
/// else its data set's Timezone Offset From UTC (0008,0201) does (PS3.5 section 6.2), and otherwise as it stands, with
/// the components that it leaves out at their least. Null for text that is no DT value.
std::optional<std::chrono::sys_time<std::chrono::microseconds>> DateTimeInstant(std::string_view text,
                                                                                std::string_view dataSetOffset = {});

/// A value that the system doesn't read as a date, such as DICOM's own text, is passed through. Raises
/// Error::InvalidDateVariant for one that has no text either.
std::string VariantToDateString(const Variant& value, VR vr);

}  // namespace halvane
