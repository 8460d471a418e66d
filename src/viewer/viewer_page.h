#pragma once

#include "com/control_description.h"

namespace halvane {

/// The property page on which a designer edits the viewer's stored properties.
PageDescription ViewerPage();

}  // namespace halvane
