#pragma once

namespace halvane {

/// resources/version.rc says the same to the system.
inline constexpr char ModuleVersion[] = "4.2.191.2";

}  // namespace halvane
