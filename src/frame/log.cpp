#include "frame/log.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>

#include "frame/consent.h"
#include "frame/current_time.h"
#include "frame/log_window.h"
#include "frame/settings.h"
#include "frame/version.h"
#include "platform/critical_section.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "resource.h"

namespace halvane {
namespace {

struct LogFile {
    File file;
    LogLevel level;
};

struct LogWindow {
    LogLevel level = LogLevel::None;
    std::deque<CLogItem> waiting;
};

struct Destinations {
    /// No setting is read and no question asked while this is held.
    CriticalSection lock;
    std::optional<LogFile> file;
    std::map<HWND, LogWindow> windows;
};

Destinations& TheDestinations() {
    static Destinations destinations;
    return destinations;
}

/// The levels that any destination wants.
std::atomic<std::uint32_t> logMask = 0;
std::atomic<bool> showMilliseconds = false;
const DWORD startTick = GetTickCount();

std::uint32_t Bits(LogLevel level) {
    return static_cast<std::uint32_t>(level);
}

bool Overlap(LogLevel a, LogLevel b) {
    return (Bits(a) & Bits(b)) != 0;
}

void ChangeDestinations(auto change) {
    Destinations& destinations = TheDestinations();
    const std::scoped_lock lock(destinations.lock);
    change(destinations);
    std::uint32_t mask = destinations.file ? Bits(destinations.file->level) : 0;
    for (const auto& [handle, window] : destinations.windows) {
        mask |= Bits(window.level);
    }
    logMask = mask;
}

std::string FormatLogLine(std::string_view text, int association) {
    const std::string time =
        showMilliseconds ? Format("%10i", GetTickCount() - startTick) : FormatCurrentTime(IDS_CLOCK_FORMAT);
    return Format("%s (%i) %s", time, association, text);
}

/// A full disk or a lack of memory costs a line, never the work that was being logged.
void IgnoringFailure(auto action) {
    try {
        action();
    } catch (const std::exception&) {
    }
}

void Deliver(const CLogItem& item, bool flush) {
    Destinations& destinations = TheDestinations();
    const std::scoped_lock lock(destinations.lock);
    for (auto& [handle, window] : destinations.windows) {
        if (Overlap(window.level, item.level)) {
            window.waiting.push_back(item);
            if (!PostMessageW(handle, LogItemMessage, 0, 0)) {
                window.waiting.pop_back();
            }
        }
    }
    if (destinations.file && Overlap(destinations.file->level, item.level)) {
        WriteLogLine(destinations.file->file, item.text, flush);
    }
}

std::string WithDirection(int association, Direction direction, std::string_view text) {
    if (association == NoAssociation) {
        return std::string(text);
    }
    return std::string(direction == Direction::In ? "IN  " : "OUT ").append(text);
}

/// Names go by the second, so a log that starts again within one goes on in the same file. Another process may be
/// writing to that, so numbered names are tried as well.
std::optional<LogFile> OpenLogFile(std::wstring folder, LogLevel level) {
    constexpr int Attempts = 100;
    if (!folder.ends_with(L'\\')) {
        folder += L'\\';
    }
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::string number = attempt == 0 ? "" : Format(".%i", attempt);
        const std::string name = Format("H.V.%s%s.log", FormatCurrentTime(IDS_TIMESTAMP_FORMAT), number);
        try {
            return LogFile{File::Append(folder + Widen(name), File::Sharing::Read), level};
        } catch (const SystemError&) {
            continue;
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsLogged(LogLevel level) {
    return (logMask.load(std::memory_order_relaxed) & Bits(level)) != 0;
}

void LogWrite(int association, LogLevel level, std::string_view text) {
    if (IsLogged(level)) {
        IgnoringFailure([&] { Deliver({FormatLogLine(text, association), level}, GetRegFlag("LogFlush", false)); });
    }
}

void LogAssocText(int association, Direction direction, LogLevel level, std::string_view text) {
    if (IsLogged(level)) {
        LogWrite(association, level, WithDirection(association, direction, text));
    }
}

void LogHexDump(int association, LogLevel level, std::string_view prefix, std::span<const std::uint8_t> data) {
    constexpr std::size_t BytesPerLine = 16;
    while (IsLogged(level) && !data.empty()) {
        const auto bytes = data.first(std::min(data.size(), BytesPerLine));
        std::string line(prefix);
        for (const std::uint8_t byte : bytes) {
            line += Format("%02X ", byte);
        }
        LogWrite(association, level, line);
        data = data.subspan(bytes.size());
    }
}

void LogAssocHexDump(int association, Direction direction, LogLevel level, std::string_view prefix,
                     std::span<const std::uint8_t> data) {
    if (IsLogged(level)) {
        LogHexDump(association, level, WithDirection(association, direction, prefix), data);
    }
}

void LogInit() {
    if (!GetRegFlag("Log", false)) {
        return;
    }
    const auto level = static_cast<LogLevel>(GetRegWord("LogLevel", 0));
    if (level == LogLevel::None) {
        return;
    }
    CheckScriptSafety(ScriptOperation::LogFile);
    const std::wstring folder = GetRegPath("LogLocation", L"C:\\");
    showMilliseconds = GetRegFlag("LogMilliseconds", false);
    const bool flush = GetRegFlag("LogFlush", false);

    // Under one lock, so that no other line gets ahead of the header.
    ChangeDestinations([&](Destinations& destinations) {
        destinations.file = OpenLogFile(folder, level);
        IgnoringFailure([&] { Deliver({FormatLogLine(MakeHeaderLine(), NoAssociation), LogLevel::Errors}, flush); });
    });
}

void RestartLogIfLogSetting(std::string_view settingName) {
    if (StartsWithIgnoreCase(settingName, "Log")) {
        CloseLogFile();
        LogInit();
    }
}

void FlushLogFile() {
    Destinations& destinations = TheDestinations();
    const std::scoped_lock lock(destinations.lock);
    if (destinations.file) {
        IgnoringFailure([&] { destinations.file->file.Flush(); });
    }
}

void CloseLogFile() {
    ChangeDestinations([](Destinations& destinations) { destinations.file.reset(); });
}

void RegisterLogWindow(HWND window, LogLevel level) {
    ChangeDestinations([&](Destinations& destinations) { destinations.windows[window].level = level; });
}

void UnregisterLogWindow(HWND window) {
    ChangeDestinations([&](Destinations& destinations) { destinations.windows.erase(window); });
}

std::optional<CLogItem> TakeLogItem(HWND window) {
    Destinations& destinations = TheDestinations();
    const std::scoped_lock lock(destinations.lock);
    const auto found = destinations.windows.find(window);
    if (found == destinations.windows.end() || found->second.waiting.empty()) {
        return std::nullopt;
    }
    CLogItem item = std::move(found->second.waiting.front());
    found->second.waiting.pop_front();
    return item;
}

void WriteLogLine(File& file, std::string line, bool flush) {
    line += "\r\n";
    file.Write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    if (flush) {
        file.Flush();
    }
}

namespace {

/// From Windows 8.1 on, GetVersionExW tells a program whose manifest names no later version that it runs on 6.2, and
/// the host's manifest is not the module's to choose. RtlGetVersion tells the version as it is; ntdll is in every
/// process, so it is looked up rather than loaded.
OSVERSIONINFOW SystemVersion() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    constexpr LONG StatusSuccess = 0;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto getVersion =
        reinterpret_cast<GetVersion>(ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr);
    OSVERSIONINFOW system{.dwOSVersionInfoSize = sizeof system};
    if (!getVersion || getVersion(&system) != StatusSuccess) {
        system = {.dwOSVersionInfoSize = sizeof system};
        GetVersionExW(&system);
    }
    return system;
}

}  // namespace

std::string MakeHeaderLine() {
    const OSVERSIONINFOW system = SystemVersion();
    return Format("Halvane Log.  Version %s  %s on Windows %i.%i (%i)", ModuleVersion,
                  FormatCurrentTime(IDS_DATE_FORMAT), system.dwMajorVersion, system.dwMinorVersion,
                  system.dwBuildNumber);
}

}  // namespace halvane
