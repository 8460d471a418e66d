#include "com/registration.h"

#include <array>

#include "com/guids.h"
#include "platform/format.h"
#include "platform/handle.h"
#include "platform/scope_exit.h"
#include "platform/smart_ptr.h"
#include "platform/system_error.h"
#include "platform/this_module.h"

#include <comcat.h>

namespace halvane {
namespace {

constexpr bool Is64Bit = sizeof(void*) == 8;
constexpr SYSKIND ThisSystem = Is64Bit ? SYS_WIN64 : SYS_WIN32;
constexpr SYSKIND OtherSystem = Is64Bit ? SYS_WIN32 : SYS_WIN64;

/// Where the modules of each word size keep their classes. Since Windows 7 only a few keys of HKEY_CLASSES_ROOT, CLSID
/// and Interface among them, have a view for each word size; ProgIDs and TypeLib are one key for both ("Registry Keys
/// Affected by WOW64"). On 32-bit Windows the flags are ignored, and either is the module's own view.
constexpr REGSAM ThisView = Is64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM OtherView = Is64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

std::wstring GuidText(REFGUID id) {
    std::array<wchar_t, sizeof "{00000000-0000-0000-0000-000000000000}"> text{};
    StringFromGUID2(id, text.data(), text.size());
    return text.data();
}

std::wstring ClassKey(REFCLSID id) {
    return L"CLSID\\" + GuidText(id);
}

/// Creates the key if need be. Without a name, the text is the key's default value.
void SetValue(const std::wstring& key, const std::wstring& text, const wchar_t* name = nullptr) {
    const DWORD size = (text.size() + 1) * sizeof(wchar_t);
    const LSTATUS status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(), size);
    Check(HRESULT_FROM_WIN32(status));
}

void DeleteTree(const std::wstring& key) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (status != ERROR_FILE_NOT_FOUND) {
        Check(HRESULT_FROM_WIN32(status));
    }
}

/// The library's entry for one word size, under the key that both share.
std::wstring TypeLibraryKey(SYSKIND system) {
    return Widen(Format(R"(TypeLib\%s\%x.%x\0\%s)", GuidText(TypeLibraryId), TypeLibraryMajorVersion,
                        TypeLibraryMinorVersion, system == SYS_WIN64 ? "win64" : "win32"));
}

bool IsTypeLibraryRegistered(SYSKIND system) {
    return RegGetValueW(HKEY_CLASSES_ROOT, TypeLibraryKey(system).c_str(), nullptr, RRF_RT_ANY, nullptr, nullptr,
                        nullptr) != ERROR_FILE_NOT_FOUND;
}

/// In this word size's view: what RegisterTypeLib wrote for each interface of the library.
void DeleteInterfaceKeys(ITypeLib& library) {
    for (UINT index = 0, count = library.GetTypeInfoCount(); index < count; ++index) {
        TYPEKIND kind{};
        Check(library.GetTypeInfoType(index, &kind));
        if (kind != TKIND_DISPATCH && kind != TKIND_INTERFACE) {
            continue;
        }
        CInterfacePtr<ITypeInfo> type;
        Check(library.GetTypeInfo(index, type.Receive()));
        TYPEATTR* attributes = nullptr;
        Check(type->GetTypeAttr(&attributes));
        const ScopeExit release([&] { type->ReleaseTypeAttr(attributes); });
        DeleteTree(L"Interface\\" + GuidText(attributes->guid));
    }
}

/// In place of the ProgID, which is what other classes are called.
void SetDisplayName(REFCLSID id, const std::wstring& progId, unsigned nameResource) {
    const std::wstring name(SystemChoiceString(nameResource));
    SetValue(progId, name);
    SetValue(ClassKey(id), name);
}

void SetVerb(const std::wstring& classKey, long verb, const char* name) {
    SetValue(classKey + L"\\Verb\\" + std::to_wstring(verb),
             Widen(Format("%s,%i,%i", name, MF_STRING, static_cast<int>(OLEVERBATTRIB_ONCONTAINERMENU))));
}

void SetCategory(const std::wstring& classKey, REFCATID category) {
    SetValue(classKey + L"\\Implemented Categories\\" + GuidText(category), {});
}

}  // namespace

bool HasClassKey(REFCLSID id, WordSize wordSize) {
    const REGSAM view = wordSize == WordSize::This ? ThisView : OtherView;
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, ClassKey(id).c_str(), 0, KEY_QUERY_VALUE | view, &opened);
    const RegistryKey key(opened);
    return status != ERROR_FILE_NOT_FOUND;
}

void RegisterTypeLibrary() {
    std::wstring path = ModulePath();
    CInterfacePtr<ITypeLib> library;
    Check(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Receive()));
    Check(RegisterTypeLib(library.Get(), path.data(), nullptr));
}

void UnregisterTypeLibrary() {
    if (!IsTypeLibraryRegistered(ThisSystem)) {
        return;
    }
    if (!IsTypeLibraryRegistered(OtherSystem)) {
        Check(UnRegisterTypeLib(TypeLibraryId, TypeLibraryMajorVersion, TypeLibraryMinorVersion, LOCALE_NEUTRAL,
                                ThisSystem));
        return;
    }
    // UnRegisterTypeLib also removes the interfaces' keys, by which the other module's objects are marshalled (under
    // Wine, those of both views). While the other's entry remains, only this word size's own keys go.
    std::wstring path = ModulePath();
    CInterfacePtr<ITypeLib> library;
    Check(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Receive()));
    DeleteInterfaceKeys(*library);
    DeleteTree(TypeLibraryKey(ThisSystem));
}

void RegisterComClass(REFCLSID id, const std::wstring& progId) {
    SetValue(progId, progId);
    SetValue(progId + L"\\CLSID", GuidText(id));

    const std::wstring key = ClassKey(id);
    SetValue(key, progId);
    SetValue(key + L"\\ProgID", progId);
    SetValue(key + L"\\TypeLib", GuidText(TypeLibraryId));
    SetValue(key + L"\\InprocServer32", ModulePath());
    SetValue(key + L"\\InprocServer32", L"Apartment", L"ThreadingModel");
}

// The ProgID is shared by both word sizes, and the class's key is not. One whose key cannot be read is left behind
// rather than taken from a module in use.
void UnregisterComClass(REFCLSID id, const std::wstring& progId) {
    DeleteTree(ClassKey(id));
    if (!HasClassKey(id, WordSize::Other)) {
        DeleteTree(progId);
    }
}

// No category claims safety for scripts: a container has to ask IObjectSafety, which is what turns safe mode on.
void RegisterControl(REFCLSID id, const std::wstring& progId, const ControlDescription& control) {
    RegisterComClass(id, progId);
    SetDisplayName(id, progId, control.userTypeName);

    const std::wstring key = ClassKey(id);
    SetValue(key + L"\\Control", {});
    SetCategory(key, CATID_Control);
    SetValue(key + L"\\MiscStatus", L"0");
    SetValue(key + L"\\MiscStatus\\" + std::to_wstring(DVASPECT_CONTENT),
             std::to_wstring(ControlDescription::MiscStatus));
    SetValue(key + L"\\ToolboxBitmap32", ModulePath() + L", " + std::to_wstring(control.toolboxBitmap));
    SetValue(key + L"\\Version", Widen(Format("%i.%i", TypeLibraryMajorVersion, TypeLibraryMinorVersion)));
    SetVerb(key, ControlDescription::EditVerb, "&Edit");
    SetVerb(key, ControlDescription::PropertiesVerb, "&Properties...");
    if (control.insertable) {
        SetValue(progId + L"\\Insertable", {});
        SetValue(key + L"\\Insertable", {});
        SetCategory(key, CATID_Insertable);
    }
    for (const PageDescription& page : control.pages) {
        RegisterComClass(page.ClassId(), page.progId);
        SetDisplayName(page.ClassId(), page.progId, page.typeName);
    }
}

void UnregisterControl(REFCLSID id, const std::wstring& progId, const ControlDescription& control) {
    UnregisterComClass(id, progId);
    for (const PageDescription& page : control.pages) {
        UnregisterComClass(page.ClassId(), page.progId);
    }
}

}  // namespace halvane
