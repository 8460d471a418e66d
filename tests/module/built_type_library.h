#pragma once

#include <stdexcept>
#include <string>

#include "platform/variant.h"
#include "support/folders.h"

namespace halvane::test {

inline CInterfacePtr<ITypeLib> LoadLibraryOfModule() {
    CInterfacePtr<ITypeLib> library;
    Check(LoadTypeLibEx((BuildFolder() / "Halvane.ocx").make_preferred().c_str(), REGKIND_NONE, library.Receive()));
    return library;
}

inline std::string NameOf(ITypeInfo& type, MEMBERID id = MEMBERID_NIL) {
    Bstr name;
    Check(type.GetDocumentation(id, name.Receive(), nullptr, nullptr, nullptr));
    return Narrow(name.View());
}

inline CInterfacePtr<ITypeInfo> TypeNamed(const std::string& name) {
    const CInterfacePtr<ITypeLib> library = LoadLibraryOfModule();
    CInterfacePtr<ITypeInfo> type;
    for (UINT index = 0; SUCCEEDED(library->GetTypeInfo(index, type.Receive())); ++index) {
        if (NameOf(*type) == name) {
            return type;
        }
    }
    throw std::runtime_error("The type library has no " + name);
}

}  // namespace halvane::test
