#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/format.h"

namespace halvane {

/// Bits: a line is written when one of its bits is enabled.
enum class LogLevel : std::uint32_t {
    None = 0,
    Errors = 0x1,
    Warnings = 0x2,
    Associations = 0x4,
    Details = 0x8,
    ElementsIn = 0x10,
    ElementsOut = 0x20,
    PduHeadersIn = 0x40,
    PduHeadersOut = 0x80,
    PduDataIn = 0x100,
    PduDataOut = 0x200,
    Events = 0x400,
    DirectDraw = 0x800,
    SecureDataIn = 0x1000,
    SecureDataOut = 0x2000,
    Lifetimes = 0x8000,
    Labels = 0x10000,
};

enum class Direction { In, Out };

/// The association number of a line that belongs to no stream.
constexpr int NoAssociation = 0;

/// One test of a word: ask before building a line that is dear to make.
bool IsLogged(LogLevel level);

/// Any thread may log, and logging never throws.
void LogWrite(int association, LogLevel level, std::string_view text);

/// Puts "IN  " or "OUT " before the text, unless there is no association.
void LogAssocText(int association, Direction direction, LogLevel level, std::string_view text);

template <class... Arguments>
void LogPrintf(int association, LogLevel level, std::string_view format, const Arguments&... arguments) {
    if (IsLogged(level)) {
        LogWrite(association, level, Format(format, arguments...));
    }
}

template <class... Arguments>
void LogAssocPrintf(int association, Direction direction, LogLevel level, std::string_view format,
                    const Arguments&... arguments) {
    if (IsLogged(level)) {
        LogAssocText(association, direction, level, Format(format, arguments...));
    }
}

void LogHexDump(int association, LogLevel level, std::string_view prefix, std::span<const std::uint8_t> data);
void LogAssocHexDump(int association, Direction direction, LogLevel level, std::string_view prefix,
                     std::span<const std::uint8_t> data);

/// Opens the log file when the settings ask for one. Raises when the user refuses a script the writing of files.
void LogInit();
void RestartLogIfLogSetting(std::string_view settingName);
void FlushLogFile();
void CloseLogFile();

}  // namespace halvane
