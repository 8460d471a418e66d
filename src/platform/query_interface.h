#pragma once

#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane {

/// Null when there is no object or it lacks the interface.
template <class Interface>
CInterfacePtr<Interface> Query(IUnknown* object, REFIID id = __uuidof(Interface)) {
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(id, &found))) {
        return nullptr;
    }
    return CInterfacePtr<Interface>::Adopt(static_cast<Interface*>(found));
}

}  // namespace halvane
