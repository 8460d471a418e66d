#pragma once

#include <ostream>
#include <span>

#include "type_reader.h"

namespace halvane {

void WriteReferencePage(std::ostream& page, std::span<const TypeEntry> types);

/// From this program's own English string table, which is the module's.
void WriteErrorPage(std::ostream& page);

}  // namespace halvane
