#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "module/class_table.h"
#include "platform/handle.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/temp_folder.h"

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

struct HostRun {
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;
};

/// Runs a host of support/programs in a process of its own, which is killed when it does not end in time.
HostRun RunHost(const std::wstring& arguments, std::chrono::milliseconds timeout) {
    const TempFolder folder;
    const std::filesystem::path outputPath = folder / "output.txt";
    SECURITY_ATTRIBUTES inherited{.nLength = sizeof inherited, .bInheritHandle = TRUE};
    HostRun run;
    {
        const HANDLE file = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ThrowLastError();
        }
        const KernelHandle output(file);
        STARTUPINFOW startup{.cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES};
        startup.hStdOutput = startup.hStdError = output.get();
        PROCESS_INFORMATION process{};
        std::wstring commandLine = arguments;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &process)) {
            ThrowLastError();
        }
        const KernelHandle owned(process.hProcess);
        const KernelHandle thread(process.hThread);
        run.ended = WaitForSingleObject(owned.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
        if (!run.ended) {
            TerminateProcess(owned.get(), 1);
            WaitForSingleObject(owned.get(), INFINITE);
        }
        GetExitCodeProcess(owned.get(), &run.exitCode);
    }
    run.output = ReadText(outputPath);
    return run;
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

// Only a process's first objects start the module, so each try is a new process. Under Wine, a module whose loading
// makes windows stops for ever both itself and a thread that makes its first COM apartment at that moment, and then
// the process's end as well.
TEST_F(Registration, StartsForThreadsThatMakeTheFirstObjectsAtOnce) {
    using namespace std::chrono_literals;
    constexpr int Tries = 30;
    const std::vector<std::pair<std::wstring, std::string>> jobs = {
        {L"com:HalvaneVesk.DicomGlobal", "DicomGlobal"},
        {L"com:HalvaneVesk.DicomImages", "DicomImages"},
        {L"com:HalvaneVesk.DicomImage", "DicomImage"},
        {L"com:HalvaneVesk.DicomDataSets", "DicomDataSets"},
        {L"new:DicomGlobal", "DicomGlobal"},
        {L"new:DicomQuery", "DicomQuery"},
    };
    std::wstring command = Quoted(BuildFolder() / "concurrent_host.exe") + L" " + Quoted(BuildFolder() / "Halvane.ocx");
    for (const auto& [job, type] : jobs) {
        command += L" " + job;
    }
    for (int attempt = 1; attempt <= Tries; ++attempt) {
        SCOPED_TRACE(attempt);
        const HostRun run = RunHost(command, 30s);
        ASSERT_TRUE(run.ended) << "The host hung. It printed:\n" << run.output;
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        for (const auto& [job, type] : jobs) {
            EXPECT_THAT(run.output, HasSubstr(Narrow(job) + ": " + type));
        }
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(Registration, LeavesNothingWhenUndone) {
    EXPECT_THAT(OwnKeys(), testing::Contains(L"\\HalvaneVesk.DicomGlobal"));
    ASSERT_EQ(Regsvr32(L"/u"), 0);
    EXPECT_THAT(OwnKeys(), IsEmpty());
}

}  // namespace
}  // namespace halvane::test
