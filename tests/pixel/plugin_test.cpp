#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "frame/uids.h"
#include "pixel/plugin.h"
#include "platform/format.h"
#include "platform/handle.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "support/folders.h"
#include "support/host.h"
#include "support/log_listener.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

constexpr wchar_t CarelessName[] = L"careless_plugin.dll";
/// Set by the library's own handler as its frames are unwound.
constexpr wchar_t UnwoundMark[] = L"CARELESS_PLUGIN_UNWOUND";

/// Names entries of the careless plug-in under a category and name.
struct CarelessPlugin : ScopedPlugin {
    CarelessPlugin(const std::string& key, const wchar_t* entry, const wchar_t* prepare = L"")
        : ScopedPlugin(key, CarelessName, entry, prepare) {}
};

Value Sample(const char* name) {
    return Create("DicomImages").Call("ReadFile", SampleFile(name).wstring());
}

HostError FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error;
    }
    throw std::logic_error("The call succeeded");
}

/// A call through the built module in which a plug-in of one kind is called, first of all.
struct PluginUse {
    const char* kind;
    std::string key;
    std::function<void(const std::filesystem::path& folder)> call;
};

std::vector<PluginUse> EveryKind() {
    const auto written = [](const char* sample, const char* syntax) {
        return [=](const std::filesystem::path& folder) {
            Sample(sample).Call("WriteFile", (folder / "written.dcm").wstring(), true, syntax);
        };
    };
    const std::string rleToLossless = std::string(uid::RLELossless) + "TO" + uid::JPEGLSLossless;
    return {
        {"decompress", std::string("Decompress\\") + uid::RLELossless,
         written("MR_small_RLE.dcm", uid::ExplicitVRLittleEndian)},
        {"compress", std::string("Compress\\") + uid::JPEGLSLossy, written("CT_small.dcm", uid::JPEGLSLossy)},
        {"transcode", "Transcode\\" + rleToLossless, written("MR_small_RLE.dcm", uid::JPEGLSLossless)},
        {"file export", "FileExport\\PNG",
         [](const std::filesystem::path& folder) {
             Sample("CT_small.dcm").Call("FileExport", (folder / "a.png").wstring(), "");
         }},
        {"file import", "FileImport\\PNG",
         [](const std::filesystem::path& folder) {
             Create("DicomImage").Call("FileImport", (folder / "a.png").wstring(), "");
         }},
        {"memory export", "MemoryExport\\PNG",
         [](const std::filesystem::path&) { Sample("CT_small.dcm").Call("ArrayExport", "PNG"); }},
        {"memory import", "MemoryImport\\PNG",
         [](const std::filesystem::path&) {
             const Value image = Sample("CT_small.dcm");
             image.Call("ArrayImport", image.Call("ArrayExport", "BMP"), "PNG");
         }},
    };
}

PluginUse UseOf(std::string_view kind) {
    const std::vector<PluginUse> uses = EveryKind();
    return *std::ranges::find(uses, kind, &PluginUse::kind);
}

struct Failure {
    const wchar_t* entry;
    /// The other way to fail, for an entry that is called later.
    const wchar_t* other;
    int code;
    const char* description;
    /// After a fault the library's locks may still be held, and its detach would run under the loader's lock.
    bool keepsLibrary;
};

constexpr Failure Failures[] = {
    {L"WriteNowhere", L"RaiseOwnException", 1097, "System error 0xc0000005 : Access violation at ", true},
    {L"RaiseOwnException", L"WriteNowhere", 1098, "System error message - Exception 0xe0dec0de at ", false},
};

/// "(base = ...)", as an error gives it.
std::string BaseText(HMODULE module) {
    return Format("(base = %lX)", reinterpret_cast<std::uintptr_t>(module));
}

/// With the base of the careless plug-in, which a fault has kept loaded.
std::string BaseOfCareless() {
    return BaseText(GetModuleHandleW(CarelessName));
}

TEST(Plugins, AFaultOrAnExceptionOfTheirOwnIsAnErrorAndOnlyAFaultKeepsTheLibraryLoaded) {
    const TempFolder folder;
    // What a failed write would have replaced.
    WriteText(folder / "written.dcm", "kept");
    // Once a fault has pinned the careless plug-in, nothing can show whether it would be freed: what raises exceptions
    // of its own is a copy that never faults.
    const std::filesystem::path raising = folder / "raising_plugin.dll";
    std::filesystem::copy_file(BuildFolder() / CarelessName, raising);
    for (const PluginUse& use : EveryKind()) {
        for (const Failure& failure : Failures) {
            SCOPED_TRACE(testing::Message() << use.kind << " " << failure.code);
            const std::wstring library =
                failure.keepsLibrary ? (BuildFolder() / CarelessName).wstring() : raising.wstring();
            const ScopedPlugin plugin(use.key, library.c_str(), failure.entry);
            for (int time = 0; time < 2; ++time) {
                SetEnvironmentVariableW(UnwoundMark, nullptr);
                // Held meanwhile, so that its base is known; once it is given back, only the module can keep it.
                Library held(LoadLibraryW(library.c_str()));
                ASSERT_TRUE(held);
                const HostError error = FailureOf([&] { use.call(folder.Path()); });
                EXPECT_EQ(error.code, failure.code);
                EXPECT_THAT(error.description, AllOf(StartsWith(failure.description), HasSubstr(BaseText(held.get()))));
                EXPECT_NE(GetEnvironmentVariableW(UnwoundMark, nullptr, 0), 0U) << "the library's frames were unwound";
                held.reset();
                EXPECT_EQ(GetModuleHandleW(library.c_str()) != nullptr, failure.keepsLibrary)
                    << (failure.keepsLibrary ? "the library was freed" : "the library was kept");
            }
        }
    }
    EXPECT_EQ(ReadText(folder / "written.dcm"), "kept");
    EXPECT_NO_THROW(UseOf("decompress").call(folder.Path())) << "a built-in decoder";
}

TEST(Plugins, AFaultIsReportedWithTheBaseOfTheModuleThatHoldsTheFaultingCode) {
    const TempFolder folder;
    const std::filesystem::path careless = BuildFolder() / CarelessName;
    const std::filesystem::path beside = BuildFolder() / "beside";
    const struct {
        const char* where;
        std::filesystem::path library;
        const wchar_t* entry;
        std::filesystem::path holder;
    } faults[] = {
        {"in the plug-in", careless, L"WriteNowhere", careless},
        {"in a library of its own", beside / "leaning_plugin.dll", L"FillFromNowhere", beside / "pixel_source.dll"},
        {"in the C runtime", beside / "leaning_plugin.dll", L"FillWithLengthOfNothing", "msvcrt.dll"},
    };
    for (const auto& [where, library, entry, holder] : faults) {
        SCOPED_TRACE(where);
        const ScopedPlugin plugin(std::string("Decompress\\") + uid::RLELossless, library.c_str(), entry);
        const HostError error = FailureOf([&] { UseOf("decompress").call(folder.Path()); });
        EXPECT_EQ(error.code, 1097);
        const HMODULE module = GetModuleHandleW(holder.c_str());
        ASSERT_NE(module, nullptr);
        EXPECT_THAT(error.description, HasSubstr(BaseText(module)));
        EXPECT_NE(GetModuleHandleW(library.c_str()), nullptr) << "the plug-in that was called was freed";
    }
}

TEST(Plugins, APrepareEntryIsCalledFirstAndGuardedToo) {
    const TempFolder folder;
    for (const Failure& failure : Failures) {
        const CarelessPlugin plugin(std::string("Compress\\") + uid::JPEGLSLossy, failure.other, failure.entry);
        const HostError error = FailureOf([&] { UseOf("compress").call(folder.Path()); });
        EXPECT_EQ(error.code, failure.code);
        EXPECT_THAT(error.description, AllOf(StartsWith(failure.description), HasSubstr(BaseOfCareless())));
    }
}

TEST(Plugins, AnExceptionThatAPluginHandlesItselfStaysItsOwn) {
    const CarelessPlugin plugin(std::string("Decompress\\") + uid::RLELossless, L"RecoverWithin");
    const std::vector<long> pixels = Sample("MR_small_RLE.dcm").Get("Pixels").Array<long>();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.front(), 'R' * 0x101);
}

TEST(Plugins, OneNamedByItsPathFindsTheLibrariesBesideIt) {
    const std::wstring path = (BuildFolder() / "beside" / "leaning_plugin.dll").make_preferred().wstring();
    for (const std::wstring& name : {path, L"\\\\?\\" + path}) {
        SCOPED_TRACE(Narrow(name));
        const std::string key = std::string("Decompress\\") + uid::RLELossless;
        const ScopedPlugin plugin(key, L"", L"Fill");
        const ScopedSetting library(key + "\\DllName", name.c_str(), L"");
        const std::vector<long> pixels = Sample("MR_small_RLE.dcm").Get("Pixels").Array<long>();
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels.front(), 'B' * 0x101) << "the built-in decoder was used";
    }
}

TEST(Plugins, OneUnderAPathLongerThanMaxPathFindsTheLibrariesBesideIt) {
    const TempFolder temp;
    const std::filesystem::path folder = temp.FolderOfLength(300);
    for (const char* library : {"leaning_plugin.dll", "pixel_source.dll"}) {
        std::filesystem::copy_file(BuildFolder() / "beside" / library, folder / library);
    }
    const ScopedPlugin plugin(std::string("Decompress\\") + uid::RLELossless, (folder / "leaning_plugin.dll").c_str(),
                              L"Fill");
    const std::vector<long> pixels = Sample("MR_small_RLE.dcm").Get("Pixels").Array<long>();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.front(), 'B' * 0x101) << "the built-in decoder was used";
}

// Without its prefix, such a name would be a relative one, which the system looks for from the current folder.
TEST(Plugins, OneNamedInTheLongFormOfNoDriveIsNotSoughtFromTheCurrentFolder) {
    const TempFolder temp;
    const std::filesystem::path formerFolder = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    for (const std::wstring root : {L"Volume{4c1b02c1-d990-11dc-99ae-806e6f6e6963}", L"GLOBALROOT"}) {
        SCOPED_TRACE(Narrow(root));
        std::filesystem::create_directory(temp / root);
        for (const char* library : {"leaning_plugin.dll", "pixel_source.dll"}) {
            std::filesystem::copy_file(BuildFolder() / "beside" / library, temp / root / library);
        }
        const std::string key = std::string("Decompress\\") + uid::RLELossless;
        const ScopedPlugin plugin(key, L"", L"Fill");
        // As it is, not in the build folder.
        const ScopedSetting library(key + "\\DllName", (L"\\\\?\\" + root + L"\\leaning_plugin.dll").c_str(), L"");
        const std::vector<long> pixels = Sample("MR_small_RLE.dcm").Get("Pixels").Array<long>();
        ASSERT_FALSE(pixels.empty());
        EXPECT_NE(pixels.front(), 'B' * 0x101) << "the library in the current folder was loaded";

        LogListener log(LogLevel::Warnings);
        EXPECT_FALSE(LoadPlugin("Decompress", uid::RLELossless));
        EXPECT_THAT(log.Lines(), Contains(AllOf(HasSubstr(Narrow(root)), HasSubstr("cannot be loaded"))));
    }
    std::filesystem::current_path(formerFolder);
}

TEST(Plugins, ALibraryThatCannotBeUsedIsLoggedWithTheSystemsReason) {
    const struct {
        const wchar_t* library;
        const wchar_t* entry;
        /// Besides the library's name.
        const char* named;
        DWORD reason;
    } unusable[] = {
        {L"no_such_plugin.dll", L"Fill", "", ERROR_MOD_NOT_FOUND},
        {CarelessName, L"NoSuchEntry", "NoSuchEntry", ERROR_PROC_NOT_FOUND},
    };
    for (const auto& [library, entry, named, reason] : unusable) {
        const ScopedPlugin plugin("Decompress\\1.2.3", library, entry);
        LogListener log(LogLevel::Warnings);
        EXPECT_FALSE(LoadPlugin("Decompress", "1.2.3"));
        EXPECT_THAT(log.Lines(), Contains(AllOf(HasSubstr(Narrow((BuildFolder() / library).wstring())),
                                                HasSubstr(named), HasSubstr(FormatSystemError(reason)))));
    }
}

}  // namespace
}  // namespace halvane::test
