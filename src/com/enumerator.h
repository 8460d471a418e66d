#pragma once

#include <functional>

#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane {

/// A position in a collection: each call gives the next item, or null at the end. A copy goes on from the same place.
using Cursor = std::function<CInterfacePtr<IDispatch>()>;

/// The result of `_NewEnum`: an object that answers IEnumVARIANT.
CInterfacePtr<IDispatch> MakeEnumerator(const Cursor& start);

}  // namespace halvane
