#include "com/registration.h"

#include <array>

#include "com/guids.h"
#include "platform/format.h"
#include "platform/smart_ptr.h"
#include "platform/system_error.h"
#include "platform/this_module.h"

#include <comcat.h>

namespace halvane {
namespace {

constexpr SYSKIND ThisSystem = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;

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

/// For this word size: the module of the other one shares the library's key.
bool IsTypeLibraryRegistered() {
    const std::wstring key = Widen(Format(R"(TypeLib\%s\%x.%x\0\%s)", GuidText(TypeLibraryId), TypeLibraryMajorVersion,
                                          TypeLibraryMinorVersion, ThisSystem == SYS_WIN64 ? "win64" : "win32"));
    return RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_ANY, nullptr, nullptr, nullptr) !=
           ERROR_FILE_NOT_FOUND;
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

void RegisterTypeLibrary() {
    std::wstring path = ModulePath();
    CInterfacePtr<ITypeLib> library;
    Check(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.Receive()));
    Check(RegisterTypeLib(library.Get(), path.data(), nullptr));
}

void UnregisterTypeLibrary() {
    if (IsTypeLibraryRegistered()) {
        Check(UnRegisterTypeLib(TypeLibraryId, TypeLibraryMajorVersion, TypeLibraryMinorVersion, LOCALE_NEUTRAL,
                                ThisSystem));
    }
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

void UnregisterComClass(REFCLSID id, const std::wstring& progId) {
    DeleteTree(progId);
    DeleteTree(ClassKey(id));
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
