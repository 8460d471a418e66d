/*
 * The entry points through which COM, and hosts that call plain functions, reach the module:
 * registration, class factories, the question whether it may be unloaded, and direct creation of
 * objects. Registration and the search for a factory walk the same class table. The HRESULT
 * functions do their work inside Guarded, while the two that return a pointer catch for
 * themselves, so that no exception crosses into the caller. Before a factory or an object is made,
 * Application().Start() gives a ModuleLock, which is held until the call is over.
 */
#include <string_view>

#include "com/class_factory.h"
#include "com/property_page.h"
#include "com/registration.h"
#include "frame/error.h"
#include "module/application.h"
#include "module/class_table.h"
#include "viewer/dicom_viewer.h"
#include "viewer/module_classes.h"

namespace halvane {
namespace {

// Whatever error the update ends in, the caller sees only SELFREG_E_TYPELIB.
HRESULT UpdateTypeLibrary(void (*update)()) {
    return FAILED(Guarded(update)) ? SELFREG_E_TYPELIB : S_OK;
}

// Serves both directions, by the pair of functions passed in. An exception ends the walk, so
// entries before it stay changed and later ones are untouched. An entry with neither a control nor
// a progId is passed over.
HRESULT UpdateClasses(decltype(&RegisterComClass) updateClass, decltype(&RegisterControl) updateControl) {
    const HRESULT result = Guarded([&] {
        for (const ClassEntry& entry : ClassTable()) {
            if (entry.control) {
                updateControl(entry.describe().ClassId(), entry.progId, entry.control());
            } else if (entry.progId) {
                updateClass(entry.describe().ClassId(), entry.progId);
            }
        }
    });
    return FAILED(result) ? SELFREG_E_CLASS : S_OK;
}

/// Empty for a class that the module doesn't serve.
ClassFactory::Create FindCreator(REFCLSID classId) {
    for (const ClassEntry& entry : ClassTable()) {
        if (entry.create && entry.describe().ClassId() == classId) {
            return entry.create;
        }
        if (!entry.control) {
            continue;
        }
        // Property pages have no entries of their own: they are found through the control that
        // lists them.
        for (const PageDescription& page : entry.control().pages) {
            if (page.ClassId() == classId) {
                // The creator keeps a reference, so the page's description must outlive the
                // factory that holds it.
                return [&page] { return Make<PropertyPage>(page); };
            }
        }
    }
    return nullptr;
}

HRESULT GetClassObject(REFCLSID classId, REFIID id, void** result) {
    const ClassFactory::Create create = FindCreator(classId);
    if (!create) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // Taken after the search, so that asking for an unknown class does not start the application.
    const ModuleLock running = Application().Start();
    return Make<ClassFactory>(create)->QueryInterface(id, result);
}

CDispPtr<DispatchObject> CreateObjectOrViewer(std::string_view name) {
    if (EqualsIgnoreCase(name, DicomViewer::Class().name)) {
        return DicomViewer::CreateInWindow(nullptr);
    }
    return CreateByName(name);
}

/// A foreign host cannot catch an exception: it gets null, and the reason as the thread's error information.
template <class Create>
IDispatch* CreateForHost(Create create) noexcept {
    try {
        const FaultGuard guard;
        const ModuleLock running = Application().Start();
        // Detach hands the reference to the host, which has to release it.
        return create().Detach();
    } catch (...) {
        // Guarded, because an exception that left this handler would end the process: the function
        // is noexcept.
        Guarded([] { CurrentDispatchException().SetThreadErrorInfo(); });
        return nullptr;
    }
}

}  // namespace
}  // namespace halvane

using namespace halvane;

// The type library goes first, and if it fails no class is registered.
STDAPI DllRegisterServer() {
    const HRESULT result = UpdateTypeLibrary(&RegisterTypeLibrary);
    return FAILED(result) ? result : UpdateClasses(&RegisterComClass, &RegisterControl);
}

// The classes go first: one that cannot be removed keeps the type library and its interfaces' keys, by which its
// objects are marshalled.
STDAPI DllUnregisterServer() {
    const HRESULT result = UpdateClasses(&UnregisterComClass, &UnregisterControl);
    return FAILED(result) ? result : UpdateTypeLibrary(&UnregisterTypeLibrary);
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID id, void** result) {
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    return Guarded([&] { return GetClassObject(classId, id, result); });
}

STDAPI DllCanUnloadNow() {
    // Not a mere question: when the module is idle, this also stops the application.
    return Guarded([] { return Application().StopIfIdle() ? S_OK : S_FALSE; });
}

STDAPI_(IDispatch*) CreateNewObject(const char* typeName) {
    // A null name becomes an empty one, since a string_view cannot be made from a null pointer.
    return CreateForHost([&] { return CreateObjectOrViewer(typeName ? typeName : ""); });
}

STDAPI_(IDispatch*) CreateViewer(HWND parent) {
    return CreateForHost([&] { return DicomViewer::CreateInWindow(parent); });
}
