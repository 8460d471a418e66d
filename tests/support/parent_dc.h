#pragma once

#include "support/import_patch.h"

namespace halvane::test {

/// While it lives, the built module's GetDC gives a viewer in a window of the host's what Windows gives a child window
/// whose class draws through its parent's device context: the parent's context, its origin at the child's client area
/// and nothing clipped to the child. Wine clips such a context to the child.
class ParentDCStandIn {
public:
    ParentDCStandIn();

private:
    ImportPatch getDC_;
    ImportPatch releaseDC_;
};

}  // namespace halvane::test
