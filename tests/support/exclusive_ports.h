#pragma once

#include "support/import_patch.h"

namespace halvane::test {

/// While it lives, a module binds ports as Windows lets it: a connection that a listener with SO_EXCLUSIVEADDRUSE
/// accepted keeps every other socket from binding its port until it has been closed, after the listener too. Wine
/// binds the port again at once. A call that began while it lived may end after it.
class ExclusivePorts {
public:
    explicit ExclusivePorts(HMODULE module);
    ExclusivePorts(const ExclusivePorts&) = delete;
    ExclusivePorts& operator=(const ExclusivePorts&) = delete;

private:
    ImportPatch bind_;
    ImportPatch accept_;
    ImportPatch close_;
};

}  // namespace halvane::test
