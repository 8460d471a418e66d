#include <string_view>

#include "com/class_factory.h"
#include "com/registration.h"
#include "frame/error.h"
#include "module/application.h"
#include "module/class_table.h"

namespace halvane {
namespace {

HRESULT UpdateRegistry(void (*updateLibrary)(), void (*updateClass)(REFCLSID, const std::wstring&)) {
    if (FAILED(Guarded(updateLibrary))) {
        return SELFREG_E_TYPELIB;
    }
    const HRESULT result = Guarded([&] {
        for (const ClassEntry& entry : ClassTable()) {
            if (entry.progId) {
                updateClass(entry.describe().ClassId(), entry.progId);
            }
        }
    });
    return FAILED(result) ? SELFREG_E_CLASS : S_OK;
}

HRESULT GetClassObject(REFCLSID classId, REFIID id, void** result) {
    for (const ClassEntry& entry : ClassTable()) {
        if (entry.create && entry.describe().ClassId() == classId) {
            const ModuleLock running = Application().Start();
            return Make<ClassFactory>(entry.create)->QueryInterface(id, result);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

CDispPtr<DispatchObject> CreateByName(std::string_view name) {
    for (const ClassEntry& entry : ClassTable()) {
        if (entry.creatableByName && EqualsIgnoreCase(entry.describe().name, name)) {
            return entry.create();
        }
    }
    ThrowDicomError(Error::InvalidNewType);
}

/// A foreign host cannot catch an exception: it gets null, and the reason as the thread's error information.
template <class Create>
IDispatch* CreateForHost(Create create) noexcept {
    try {
        const FaultGuard guard;
        const ModuleLock running = Application().Start();
        return create().Detach();
    } catch (...) {
        Guarded([] { CurrentDispatchException().SetThreadErrorInfo(); });
        return nullptr;
    }
}

}  // namespace
}  // namespace halvane

using namespace halvane;

STDAPI DllRegisterServer() {
    return UpdateRegistry(&RegisterTypeLibrary, &RegisterComClass);
}

STDAPI DllUnregisterServer() {
    return UpdateRegistry(&UnregisterTypeLibrary, &UnregisterComClass);
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID id, void** result) {
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    return Guarded([&] { return GetClassObject(classId, id, result); });
}

STDAPI DllCanUnloadNow() {
    return Guarded([] { return Application().StopIfIdle() ? S_OK : S_FALSE; });
}

STDAPI_(IDispatch*) CreateNewObject(const char* typeName) {
    return CreateForHost([&] { return CreateByName(typeName ? typeName : ""); });
}

STDAPI_(IDispatch*) CreateViewer(HWND /*parent*/) {
    return CreateForHost([] { return CreateByName("DicomViewer"); });
}
