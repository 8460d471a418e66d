#include "frame/implementation.h"

#include "frame/settings.h"
#include "frame/uids.h"
#include "frame/version.h"
#include "platform/format.h"

namespace halvane {

std::string GetImplementationUID() {
    return GetRegString("ImplementationUID", std::string(uid::MakerRoot).append(".1.1.").append(ModuleVersion));
}

std::string GetImplementationName() {
    return GetRegString("ImplementationName", Format("HLVANE%s", ModuleVersion));
}

}  // namespace halvane
