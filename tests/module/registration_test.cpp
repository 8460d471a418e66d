/*
 * Registers the built modules, looks at what that leaves in HKEY_CLASSES_ROOT, uses the classes as
 * clients do, and checks that undoing it removes the keys again. Most steps run regsvr32 or a host
 * program in a process of its own through RunHost, while one test calls the exports of a loaded
 * copy. WordSize describes the 32-bit and 64-bit modules, so that the same helpers serve either.
 * The registry is shared by the whole computer, so these tests must not run at the same time as
 * one another, and a failed undoing shows up in later ones.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "com/guids.h"
#include "module/class_table.h"
#include "platform/handle.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/import_patch.h"
#include "support/module_copy.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// Taken by value because make_preferred changes the path in place. C:/a b/x.ocx becomes "C:\a
// b\x.ocx", which stays one argument despite its space.
std::wstring Quoted(std::filesystem::path path) {
    return L'"' + path.make_preferred().wstring() + L'"';
}

constexpr bool Is64Bit = sizeof(void*) == 8;

/// One of the two modules, with the regsvr32 and the hosts that load it.
struct WordSize {
    const wchar_t* name;
    std::filesystem::path buildFolder;
    // Ready to stand at the start of a command line: either a bare name or a path already in
    // quotes.
    std::wstring regsvr32;
    /// Of CLSID and Interface, which are kept apart; the rest of HKEY_CLASSES_ROOT is one key for both.
    REGSAM view;
    const wchar_t* libraryKey;
};

std::filesystem::path SystemFolder(UINT(WINAPI* get)(wchar_t*, UINT)) {
    std::wstring folder(MAX_PATH, L'\0');
    // The function returns the length without the terminator, so C:\Windows cuts the buffer to 10
    // characters.
    folder.resize(get(folder.data(), folder.size()));
    return folder;
}

const WordSize& ThisWordSize() {
    // Made once and kept until the process ends, so callers may hold references and pointers to
    // it.
    static const WordSize own{.name = Is64Bit ? L"64-bit" : L"32-bit",
                              .buildFolder = BuildFolder(),
                              .regsvr32 = L"regsvr32",
                              .view = Is64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY,
                              .libraryKey = Is64Bit ? L"win64" : L"win32"};
    return own;
}

/// Its build folder is a sibling of this one, as the full test run builds both presets before it tests either. From a
/// 32-bit process, the native system folder is reached through the redirector's "Sysnative".
const WordSize& OtherWordSize() {
    static const WordSize other{.name = Is64Bit ? L"32-bit" : L"64-bit",
                                .buildFolder = BuildFolder().parent_path() / (Is64Bit ? "x86" : "x64"),
                                .regsvr32 = Quoted((Is64Bit ? SystemFolder(&GetSystemWow64DirectoryW)
                                                            : SystemFolder(&GetWindowsDirectoryW) / "Sysnative") /
                                                   "regsvr32.exe"),
                                .view = Is64Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY,
                                .libraryKey = Is64Bit ? L"win32" : L"win64"};
    return other;
}

struct HostRun {
    bool ended = false;
    // Means something of the program's own only if ended is true; a killed process reads 1.
    DWORD exitCode = 0;
    std::string output;
};

/// Runs a host of support/programs in a process of its own, which is killed when it does not end in time.
HostRun RunHost(const std::wstring& arguments, std::chrono::milliseconds timeout) {
    // Declared first so that it is destroyed last, after the handle to the file inside it has been
    // closed.
    const TempFolder folder;
    const std::filesystem::path outputPath = folder / "output.txt";
    // The child can write through the handle only if it is inheritable and CreateProcessW is told
    // to pass handles on.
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
        // One handle for both streams keeps errors and ordinary output in the order they were
        // written.
        startup.hStdOutput = startup.hStdError = output.get();
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, so it gets a copy that can be changed.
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
            // TerminateProcess returns before the process is gone. Without this wait the exit code
            // could still read as STILL_ACTIVE, and the output file could still be open in the
            // child.
            WaitForSingleObject(owned.get(), INFINITE);
        }
        GetExitCodeProcess(owned.get(), &run.exitCode);
    }
    // Read after the block above has closed this process's handle to the file.
    run.output = ReadText(outputPath);
    return run;
}

// The /s keeps regsvr32 from showing a message box that nobody would close. A run that doesn't end
// within 60 seconds gives -1, which differs from the 0 that callers expect.
int Regsvr32(const std::wstring& options, const WordSize& module = ThisWordSize()) {
    const std::wstring command =
        module.regsvr32 + L" /s " + options + L" " + Quoted(module.buildFolder / "Halvane.ocx");
    const HostRun run = RunHost(command, std::chrono::seconds(60));
    return run.ended ? static_cast<int>(run.exitCode) : -1;
}

std::string OutputOf(const std::wstring& command) {
    const Owner<FILE*, &_pclose> pipe(_wpopen(command.c_str(), L"rt"));
    // Keeps the first 4096 bytes and drops the rest. One fread is enough, as it goes on until the
    // buffer is full or the program closes its output.
    std::string output(4096, '\0');
    output.resize(std::fread(output.data(), 1, output.size(), pipe.get()));
    return output;
}

// A failure of any kind counts as absence, including a key that may not be read. A view of 0 is
// this process's default.
bool KeyExists(const std::wstring& path, REGSAM view = 0) {
    HKEY opened = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &opened);
    const RegistryKey key(opened);
    return status == ERROR_SUCCESS;
}

std::vector<std::wstring> Subkeys(const std::wstring& path, REGSAM view = 0) {
    HKEY opened = nullptr;
    RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view, &opened);
    const RegistryKey key(opened);
    std::vector<std::wstring> names;
    // The number of names found so far is the index of the next one. If the key couldn't be
    // opened, the first call fails and the list is empty. Key names have at most 255 characters,
    // so the buffer always has room.
    for (wchar_t name[256]; RegEnumKeyW(opened, names.size(), name, std::size(name)) == ERROR_SUCCESS;) {
        names.emplace_back(name);
    }
    return names;
}

bool IsOwnKey(const std::wstring& name) {
    // A GUID may be written in either case, so it is compared in capitals; the ProgID prefix must
    // match as it stands.
    return name.starts_with(L"Halvane") || ToUpper(Narrow(name)).ends_with("-B80E31F6C57A}");
}

/// Every key whose name has the module's ProgID prefix or the fixed part of its GUIDs, in either word size's view.
std::vector<std::wstring> OwnKeys() {
    std::vector<std::wstring> keys;
    std::ranges::copy_if(Subkeys(L""), std::back_inserter(keys), &IsOwnKey);
    // TypeLib is one key for both views, so a type library left behind is listed twice, once under
    // each module's name. Callers look for a name or for emptiness, so this does no harm.
    for (const WordSize* module : {&ThisWordSize(), &OtherWordSize()}) {
        for (const std::wstring parent : {L"CLSID", L"Interface", L"TypeLib"}) {
            for (const std::wstring& name : Subkeys(parent, module->view)) {
                if (IsOwnKey(name)) {
                    // The brackets make a string of the blank and the parent first; two plain
                    // character pointers can't be added.
                    keys.push_back(module->name + (L" " + parent) + L"\\" + name);
                }
            }
        }
    }
    return keys;
}

std::wstring GuidText(REFGUID id) {
    // A GUID in braces has 32 digits, 4 hyphens and 2 braces, which with the terminator makes 39.
    wchar_t text[39] = {};
    StringFromGUID2(id, text, std::size(text));
    return text;
}

struct Name {
    std::wstring progId;
    CLSID id;
};

/// The classes', the controls' and the property pages'.
std::vector<Name> EveryProgId() {
    std::vector<Name> names;
    for (const ClassEntry& entry : ClassTable()) {
        if (entry.progId) {
            names.push_back({entry.progId, entry.describe().ClassId()});
        }
        // Looked at even for an entry without a ProgID, as the pages have ProgIDs of their own.
        if (entry.control) {
            for (const PageDescription& page : entry.control().pages) {
                names.push_back({page.progId, page.ClassId()});
            }
        }
    }
    return names;
}

class Registration : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Regsvr32(L""), 0); }
    // Runs after a test that has already undone the registration as well, so a second undoing must
    // also succeed.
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
        // Asks for the class's own interface, since IDispatch alone wouldn't tell one class from
        // another.
        EXPECT_TRUE(Query<IDispatch>(object.Get(), entry.describe().InterfaceId()));
    }
    CInterfacePtr<ITypeLib> library;
    EXPECT_EQ(LoadRegTypeLib(TypeLibraryId, 4, 2, LOCALE_NEUTRAL, library.Receive()), S_OK);
}

TEST_F(Registration, LetsAScriptUseTheModule) {
    const std::string output = OutputOf(L"cscript //nologo " + Quoted(SourceFolder() / "examples/hello.vbs"));
    EXPECT_THAT(output, HasSubstr("Halvane 4.2.191.2V"));
    // This is an error's description, so the script must receive the module's errors as well as
    // its values.
    EXPECT_THAT(output, HasSubstr("Invalid New type requested"));
}

// Only a process's first objects start the module, so each try is a new process. Under Wine, a module whose loading
// makes windows stops for ever both itself and a thread that makes its first COM apartment at that moment, and then
// the process's end as well.
TEST_F(Registration, StartsForThreadsThatMakeTheFirstObjectsAtOnce) {
    using namespace std::chrono_literals;
    constexpr int Tries = 30;
    // Each pair is an argument for the host and the type it must print for it.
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
        // A hang ends the test at once, as 30 tries of 30 seconds would take a quarter of an hour.
        ASSERT_TRUE(run.ended) << "The host hung. It printed:\n" << run.output;
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        for (const auto& [job, type] : jobs) {
            // The colon after the job keeps DicomImage from being satisfied by the line for
            // DicomImages.
            EXPECT_THAT(run.output, HasSubstr(Narrow(job) + ": " + type));
        }
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(Registration, LeavesNothingWhenUndone) {
    // Shows that OwnKeys does find the module's keys, without which the empty list below would
    // prove nothing.
    EXPECT_THAT(OwnKeys(), testing::Contains(L"HalvaneVesk.DicomGlobal"));
    ASSERT_EQ(Regsvr32(L"/u"), 0);
    EXPECT_THAT(OwnKeys(), IsEmpty());
}

/// While it lives, the module's RegDeleteTreeW refuses to remove one key, as Windows does a key whose security lets the
/// user read it and no more.
class ProtectedKey {
public:
    // The patch is in place before current is set, and current is cleared before the patch goes.
    // The module must therefore not delete keys while one of these is being made or destroyed.
    ProtectedKey(HMODULE module, std::wstring key)
        : key_(std::move(key)), patch_(module, "advapi32.dll", "RegDeleteTreeW", reinterpret_cast<void*>(&DeleteTree)) {
        current = this;
    }
    ~ProtectedKey() { current = nullptr; }
    ProtectedKey(const ProtectedKey&) = delete;
    ProtectedKey& operator=(const ProtectedKey&) = delete;

private:
    static LSTATUS WINAPI DeleteTree(HKEY root, const wchar_t* key) {
        // Compared character by character, so the key must be given just as the module spells it.
        // The root isn't compared. Other keys go on to the real function.
        if (key && current->key_ == key) {
            return ERROR_ACCESS_DENIED;
        }
        return current->patch_.Original<decltype(RegDeleteTreeW)>()(root, key);
    }

    // A patched import is a plain function without an object, so it finds its state here. That
    // allows one ProtectedKey at a time, and is why it can't be copied.
    static inline ProtectedKey* current = nullptr;
    const std::wstring key_;
    const ImportPatch patch_;
};

TEST(Unregistering, LeavesAClassThatCannotBeRemovedTheKeysThatItsObjectsAreMarshalledBy) {
    std::vector<const ClassEntry*> classes;
    for (const ClassEntry& entry : ClassTable()) {
        if (entry.creatableByName && !entry.control) {
            classes.push_back(&entry);
        }
    }
    // The middle one, so that others are removed both before and after it: of 9 candidates it is
    // the one at index 4, with four on either side.
    const ClassEntry& kept = *classes[classes.size() / 2];
    SCOPED_TRACE(kept.describe().name);
    const ModuleCopy module;
    ASSERT_EQ(module.Call<HRESULT>("DllRegisterServer"), S_OK);
    {
        const ProtectedKey key(module.Handle(), L"CLSID\\" + GuidText(kept.describe().ClassId()));
        // The failure must be reported, but the keys checked below have to be there still.
        EXPECT_EQ(module.Call<HRESULT>("DllUnregisterServer"), SELFREG_E_CLASS);
    }

    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(kept.progId, &found), S_OK);
    EXPECT_TRUE(KeyExists(L"TypeLib\\" + GuidText(TypeLibraryId) + L"\\4.2\\0\\" + ThisWordSize().libraryKey));
    const IID& interfaceId = kept.describe().InterfaceId();
    EXPECT_TRUE(KeyExists(L"Interface\\" + GuidText(interfaceId), ThisWordSize().view));
    {
        const Value object = module.NewObject(kept.describe().name);
        CInterfacePtr<IStream> marshalled;
        // Marshals for real, as a key that exists might still not be enough to carry the interface
        // to another thread.
        EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(interfaceId, static_cast<IDispatch*>(object.Object()),
                                                        marshalled.Receive()),
                  S_OK);
        if (marshalled) {
            CInterfacePtr<IDispatch> same;
            // This call releases the stream itself, hence Detach. Unmarshalling also gives back
            // the reference that the stream held on the object.
            CoGetInterfaceAndReleaseStream(marshalled.Detach(), interfaceId, reinterpret_cast<void**>(same.Receive()));
        }
    }

    // The protection ended with its block, so a second undoing must now finish what the first
    // could not.
    EXPECT_EQ(module.Call<HRESULT>("DllUnregisterServer"), S_OK);
    EXPECT_THAT(OwnKeys(), IsEmpty());
}

/// Both modules at once, as on a computer with hosts of both word sizes; the parameter says which is undone first.
class BothWordSizes : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(OtherWordSize().buildFolder / "Halvane.ocx"))
            << "The " << Narrow(OtherWordSize().name) << " module is not built: scripts/build x64 x86";
        ASSERT_EQ(Regsvr32(L""), 0);
        ASSERT_EQ(Regsvr32(L"", OtherWordSize()), 0);
    }

    void TearDown() override {
        // The results are ignored: a test may have undone both already, and this also runs when
        // SetUp has stopped at a module that isn't built.
        Regsvr32(L"/u", OtherWordSize());
        Regsvr32(L"/u");
    }

    const WordSize& First() const { return GetParam() ? ThisWordSize() : OtherWordSize(); }
    const WordSize& Second() const { return GetParam() ? OtherWordSize() : ThisWordSize(); }
};

// Undoing one module leaves the other its ProgIDs, which both share and without which its hosts get CO_E_CLASSSTRING,
// and its interfaces' keys, by which its objects are marshalled.
TEST_P(BothWordSizes, UndoingOneLeavesTheOtherWhole) {
    ASSERT_EQ(Regsvr32(L"/u", First()), 0);

    const WordSize& remaining = Second();
    for (const auto& [progId, id] : EveryProgId()) {
        SCOPED_TRACE(Narrow(progId));
        CLSID found{};
        EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &found), S_OK);
        EXPECT_EQ(found, id);
        EXPECT_TRUE(KeyExists(L"CLSID\\" + GuidText(id), remaining.view));
        // CLSID has a separate view for each word size, so the undone module's key must be gone
        // although the ProgID still leads to the same class.
        EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidText(id), First().view));
    }
    std::wstring command =
        Quoted(remaining.buildFolder / "concurrent_host.exe") + L" " + Quoted(remaining.buildFolder / "Halvane.ocx");
    for (const ClassEntry& entry : ClassTable()) {
        if (entry.progId && !entry.control) {
            command += L" com:" + std::wstring(entry.progId);
            const std::wstring interfaceKey = L"Interface\\" + GuidText(entry.describe().InterfaceId());
            EXPECT_TRUE(KeyExists(interfaceKey, remaining.view)) << entry.describe().name;
            EXPECT_FALSE(KeyExists(interfaceKey, First().view)) << entry.describe().name;
        }
    }
    const HostRun run = RunHost(command, std::chrono::seconds(30));
    // Covers a hang too, as RunHost ends such a process with exit code 1.
    EXPECT_EQ(run.exitCode, 0u) << Narrow(command) << "\n" << run.output;
    const std::wstring library = L"TypeLib\\" + GuidText(TypeLibraryId) + L"\\4.2\\0\\";
    // Both modules share the type library's key and differ in the last subkey, so no view is
    // needed here.
    EXPECT_TRUE(KeyExists(library + remaining.libraryKey));
    EXPECT_FALSE(KeyExists(library + First().libraryKey));

    // With no module left to need them, the shared ProgIDs and the type library's key must go as
    // well.
    ASSERT_EQ(Regsvr32(L"/u", remaining), 0);
    EXPECT_THAT(OwnKeys(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Registration, BothWordSizes, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& parameter) {
                             return parameter.param ? "ThisFirst" : "OtherFirst";
                         });

}  // namespace
}  // namespace halvane::test
