#include "frame/log.h"

#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <numeric>
#include <regex>
#include <thread>

#include "frame/current_time.h"
#include "frame/settings.h"
#include "platform/file.h"
#include "platform/handle.h"
#include "resource.h"
#include "support/import_patch.h"
#include "support/log_listener.h"
#include "support/temp_folder.h"

namespace halvane::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

const std::string Clock = R"(\d\d:\d\d:\d\d)";
const std::string Header =
    R"( \(0\) Halvane Log\.  Version 4\.2\.191\.2  20\d\d-\d\d-\d\d on Windows \d+\.\d+ \(\d+\)\r\n)";

MATCHER_P(Matches, pattern, "") {
    return std::regex_match(arg, std::regex(pattern));
}

/// While it lives, GetVersionExW in this program answers as Windows 8.1 and later answer a program whose manifest names
/// no later version. Wine does so only when it is set to be one of those.
class WindowsVersionCap {
private:
    static BOOL WINAPI GetVersionAsOnWindows(OSVERSIONINFOW* version) {
        *version = {.dwOSVersionInfoSize = sizeof *version,
                    .dwMajorVersion = 6,
                    .dwMinorVersion = 2,
                    .dwBuildNumber = 9200,
                    .dwPlatformId = VER_PLATFORM_WIN32_NT};
        return TRUE;
    }

    ImportPatch patch_{GetModuleHandleW(nullptr), "kernel32.dll", "GetVersionExW",
                       reinterpret_cast<void*>(&GetVersionAsOnWindows)};
};

/// "<major>.<minor> (<build>)", as the registry has them: CurrentMajorVersionNumber and CurrentMinorVersionNumber from
/// Windows 10 on, CurrentVersion before (which Windows 10 keeps at 6.3).
std::string RegisteredVersion() {
    HKEY opened = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                  KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened);
    const RegistryKey key(opened);
    const auto text = [&](const wchar_t* name) {
        wchar_t value[64] = {};
        DWORD size = sizeof value;
        RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size);
        return Narrow(value);
    };
    DWORD major = 0;
    DWORD minor = 0;
    DWORD size = sizeof major;
    std::string version = text(L"CurrentVersion");
    if (RegGetValueW(key.get(), nullptr, L"CurrentMajorVersionNumber", RRF_RT_REG_DWORD, nullptr, &major, &size) ==
        ERROR_SUCCESS) {
        RegGetValueW(key.get(), nullptr, L"CurrentMinorVersionNumber", RRF_RT_REG_DWORD, nullptr, &minor, &size);
        version = std::to_string(major) + "." + std::to_string(minor);
    }
    return version + " (" + text(L"CurrentBuildNumber") + ")";
}

class LogFile : public testing::Test {
protected:
    LogFile() {
        std::filesystem::create_directory(folder_);
        OverrideRegString("LogLocation", folder_.native());
        OverrideRegWord("LogLevel", 7);
    }

    ~LogFile() override {
        OverrideRegWord("Log", 0);
        OverrideRegWord("LogMilliseconds", 0);
    }

    std::filesystem::path OnlyFile() const {
        const std::vector<std::filesystem::path> files = FilesIn(folder_);
        EXPECT_EQ(files.size(), 1U);
        return files.at(0);
    }

    TempFolder temp_;
    std::filesystem::path folder_ = temp_ / L"\u8A18\u9332";
};

TEST_F(LogFile, HoldsTheHeaderAndTheLinesOfItsOwnLevels) {
    OverrideRegWord("Log", 1);
    LogListener window(LogLevel::Details);
    LogWrite(2, LogLevel::Associations, "x");
    LogWrite(2, LogLevel::Details, "for the window");
    EXPECT_THAT(window.Lines(), ElementsAre("(2) for the window"));
    EXPECT_THAT(OnlyFile().filename().string(), Matches(R"(H\.V\.\d{14}\.log)"));
    EXPECT_THAT(ReadText(OnlyFile()), Matches(Clock + Header + Clock + R"( \(2\) x\r\n)"));

    OverrideRegWord("Log", 0);
    EXPECT_FALSE(IsLogged(LogLevel::Errors));
    EXPECT_TRUE(std::filesystem::remove(OnlyFile()));
}

TEST_F(LogFile, CanShowMillisecondsInTenColumns) {
    OverrideRegWord("LogMilliseconds", 1);
    OverrideRegWord("Log", 1);
    EXPECT_THAT(ReadText(OnlyFile()), Matches(R"( [ \d]{8}\d)" + Header));
}

TEST_F(LogFile, GetsANumberWhenItsNameIsInUse) {
    // Tried again if the second changes on the way.
    for (;;) {
        const std::string time = FormatCurrentTime(IDS_TIMESTAMP_FORMAT);
        const File taken = File::Create(folder_ / ("H.V." + time + ".log"), File::Sharing::Read);
        OverrideRegWord("Log", 1);
        OverrideRegWord("Log", 0);
        if (time == FormatCurrentTime(IDS_TIMESTAMP_FORMAT)) {
            EXPECT_THAT(ReadText(folder_ / ("H.V." + time + ".1.log")), Matches(Clock + Header));
            return;
        }
    }
}

TEST_F(LogFile, KeepsItsLinesWhenASettingChangesWithinTheSecond) {
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"LogLevel", [] { OverrideRegWord("LogLevel", 3); }},
        {"LogFlush", [] { OverrideRegWord("LogFlush", 1); }},
        {"LogLocation", [this] { OverrideRegString("LogLocation", folder_.native()); }},
        {"Log",
         [] {
             OverrideRegWord("Log", 0);
             OverrideRegWord("Log", 1);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Tried again if the second changes on the way.
        for (bool sameSecond = false; !sameSecond;) {
            const std::string time = FormatCurrentTime(IDS_TIMESTAMP_FORMAT);
            OverrideRegWord("Log", 1);
            LogWrite(1, LogLevel::Errors, "before");
            change();
            LogWrite(1, LogLevel::Errors, "after");
            sameSecond = time == FormatCurrentTime(IDS_TIMESTAMP_FORMAT);
            if (sameSecond) {
                EXPECT_THAT(ReadText(OnlyFile()), Matches(Clock + Header + Clock + R"( \(1\) before\r\n)" + Clock +
                                                          Header + Clock + R"( \(1\) after\r\n)"));
            }
            OverrideRegWord("Log", 0);
            OverrideRegWord("LogLevel", 7);
            OverrideRegWord("LogFlush", 0);
            for (const std::filesystem::path& file : FilesIn(folder_)) {
                std::filesystem::remove(file);
            }
        }
    }
}

// Through a stand-in, as Wine tells this program the version that it is set to be.
TEST_F(LogFile, NamesTheVersionOfWindowsAsItIs) {
    const WindowsVersionCap asOnWindows;
    OverrideRegWord("Log", 1);
    EXPECT_THAT(ReadText(OnlyFile()), HasSubstr(" on Windows " + RegisteredVersion() + "\r\n"));
}

TEST_F(LogFile, MayLieInAFolderLongerThanMaxPath) {
    folder_ = temp_.FolderOfLength(300);
    OverrideRegString("LogLocation", folder_.native());
    OverrideRegWord("Log", 1);
    EXPECT_THAT(ReadText(OnlyFile()), Matches(Clock + Header));
}

TEST_F(LogFile, ThatCannotBeCreatedLeavesTheLogOff) {
    OverrideRegString("LogLocation", (folder_ / "absent").native());
    OverrideRegWord("Log", 1);
    EXPECT_FALSE(IsLogged(LogLevel::Errors));
}

TEST_F(LogFile, KeepsEveryLineOfManyThreadsWhole) {
    constexpr int Threads = 4;
    constexpr int LinesEach = 100;
    OverrideRegWord("Log", 1);
    {
        std::vector<std::jthread> threads;
        for (int number = 1; number <= Threads; ++number) {
            threads.emplace_back([number] {
                for (int i = 0; i < LinesEach; ++i) {
                    LogPrintf(number, LogLevel::Warnings, "line %i", GetRegWord(Format("Thread%i/%i", number, i), i));
                }
            });
        }
    }
    const std::string text = ReadText(OnlyFile());
    const std::regex line(Clock + R"( \(\d\) line \d+\r\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), {}), Threads * LinesEach);
}

TEST(Log, MarksTheDirectionAndDumpsSixteenBytesToALine) {
    LogListener log(LogLevel::PduDataIn);
    std::array<std::uint8_t, 20> bytes;
    std::iota(bytes.begin(), bytes.end(), 0xF8);

    LogAssocText(3, Direction::Out, LogLevel::PduDataIn, "100%");
    LogAssocText(NoAssociation, Direction::Out, LogLevel::PduDataIn, "plain");
    LogAssocHexDump(3, Direction::In, LogLevel::PduDataIn, "> ", bytes);
    LogHexDump(3, LogLevel::PduDataIn, "empty", {});

    EXPECT_THAT(log.Lines(),
                ElementsAre("(3) OUT 100%", "(0) plain", "(3) IN  > F8 F9 FA FB FC FD FE FF 00 01 02 03 04 05 06 07 ",
                            "(3) IN  > 08 09 0A 0B "));
}

TEST(Log, EachWindowGetsItsOwnLevelsWhileItIsRegistered) {
    LogListener errors(LogLevel::Errors);
    LogListener other(LogLevel::Errors);
    RegisterLogWindow(other.Window(), LogLevel::Labels);
    LogWrite(NoAssociation, LogLevel::Errors, "error");
    LogWrite(NoAssociation, LogLevel::Labels, "label");
    EXPECT_THAT(errors.Lines(), ElementsAre("(0) error"));
    EXPECT_THAT(other.Lines(), ElementsAre("(0) label"));

    UnregisterLogWindow(other.Window());
    EXPECT_FALSE(IsLogged(LogLevel::Labels));
    EXPECT_TRUE(IsLogged(LogLevel::Errors));
}

}  // namespace
}  // namespace halvane::test
