#pragma once

#include <string>
#include <string_view>

#include "data/vr.h"
#include "platform/variant.h"

// The text of DA, DT and TM values (PS3.5 section 6.2) as automation dates, and back.

namespace halvane {

/// Null for no text, a date for one valid date or time (less any fraction and offset), otherwise the text itself.
/// Raises Error::BadDateTimeVR for any other VR.
Variant DicomDateToVariant(std::string_view text, VR vr);

/// A value that the system doesn't read as a date, such as DICOM's own text, is passed through. Raises
/// Error::InvalidDateVariant for one that has no text either.
std::string VariantToDateString(const Variant& value, VR vr);

}  // namespace halvane
