#pragma once

#include "frame/automation_object.h"

namespace halvane {

/// The host's way to what belongs to the whole module. It has no state of its own.
class DicomGlobal final : public AddressCmdTarget {
public:
    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }
};

}  // namespace halvane
