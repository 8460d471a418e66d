#pragma once

#include <string>

namespace halvane {

/// A string resource in the language of the setting "Language", or the nearest that has it, converted to the code page
/// of the setting "CodePage". Empty when no language has it.
std::string LoadResString(unsigned id);

/// A string resource in the language that the system picks. It reads no setting and logs nothing.
std::string LoadSystemChoiceString(unsigned id);

}  // namespace halvane
