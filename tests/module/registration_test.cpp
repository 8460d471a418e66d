#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module/class_table.h"
#include "platform/handle.h"
#include "support/folders.h"
#include "support/host.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

std::wstring Quoted(std::filesystem::path path) {
    return L'"' + path.make_preferred().wstring() + L'"';
}

int Regsvr32(const std::wstring& options) {
    return _wsystem((L"regsvr32 /s " + options + L" " + Quoted(BuildFolder() / "Halvane.ocx")).c_str());
}

std::string OutputOf(const std::wstring& command) {
    const Owner<FILE*, &_pclose> pipe(_wpopen(command.c_str(), L"rt"));
    std::string output(4096, '\0');
    output.resize(std::fread(output.data(), 1, output.size(), pipe.get()));
    return output;
}

std::vector<std::wstring> Subkeys(const std::wstring& path) {
    HKEY opened = nullptr;
    RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &opened);
    const RegistryKey key(opened);
    std::vector<std::wstring> names;
    for (wchar_t name[256]; RegEnumKeyW(opened, names.size(), name, std::size(name)) == ERROR_SUCCESS;) {
        names.emplace_back(name);
    }
    return names;
}

/// Every key whose name has the module's ProgID prefix or the fixed part of its GUIDs.
std::vector<std::wstring> OwnKeys() {
    std::vector<std::wstring> keys;
    for (const std::wstring view : {L"", L"Wow6432Node\\"}) {
        for (const wchar_t* parent : {L"", L"CLSID", L"Interface", L"TypeLib"}) {
            for (const std::wstring& name : Subkeys(view + parent)) {
                if (name.starts_with(L"Halvane") || ToUpper(Narrow(name)).ends_with("-B80E31F6C57A}")) {
                    keys.push_back(view + parent + L"\\" + name);
                }
            }
        }
    }
    return keys;
}

class Registration : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Regsvr32(L""), 0); }
    void TearDown() override { EXPECT_EQ(Regsvr32(L"/u"), 0); }
};

TEST_F(Registration, LetsAClientCreateEveryClassByItsProgId) {
    for (const ClassEntry& entry : ClassTable()) {
        if (!entry.progId) {
            continue;
        }
        SCOPED_TRACE(entry.describe().name);
        CLSID id;
        ASSERT_EQ(CLSIDFromProgID(entry.progId, &id), S_OK);
        CInterfacePtr<IDispatch> object;
        ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(object.Receive())), S_OK);
        EXPECT_TRUE(Query<IDispatch>(object.Get(), entry.describe().InterfaceId()));
    }
    CInterfacePtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(TypeLibraryId, 4, 2, LOCALE_NEUTRAL, library.Receive()), S_OK);
}

TEST_F(Registration, LetsAScriptUseTheModule) {
    const std::string output = OutputOf(L"cscript //nologo " + Quoted(SourceFolder() / "examples/hello.vbs"));
    EXPECT_THAT(output, HasSubstr("Halvane 4.2.191.2V"));
    EXPECT_THAT(output, HasSubstr("Invalid New type requested"));
}

TEST_F(Registration, LeavesNothingWhenUndone) {
    EXPECT_THAT(OwnKeys(), testing::Contains(L"\\HalvaneVesk.DicomGlobal"));
    ASSERT_EQ(Regsvr32(L"/u"), 0);
    EXPECT_THAT(OwnKeys(), IsEmpty());
}

}  // namespace
}  // namespace halvane::test
