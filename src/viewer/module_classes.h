#pragma once

#include <string_view>

#include "com/dispatch_object.h"

// What the viewer needs of the module's class table, which defines these.

namespace halvane {

/// A new object of a class that hosts may ask for by its name, in any case. Raises Error::InvalidNewType.
CDispPtr<DispatchObject> CreateByName(std::string_view name);

const ClassDescription& DicomGlobalClass();

}  // namespace halvane
