#pragma once

#include <optional>
#include <string>

#include "frame/log.h"
#include "platform/file.h"
#include "platform/win32.h"

namespace halvane {

/// A line on its way to a window.
struct CLogItem {
    /// With its time and association number, without a line end.
    std::string text;
    LogLevel level;
};

/// Posted to a window once for each line, which TakeLogItem then hands over. The message carries no pointer, so none
/// is lost with a destroyed window and none can be forged.
constexpr UINT LogItemMessage = WM_USER + 0xDC;

/// The window receives the lines that have a bit of `level`. Register it again to change the level.
void RegisterLogWindow(HWND window, LogLevel level);
/// Drops the lines that the window has not taken.
void UnregisterLogWindow(HWND window);

/// The oldest line that waits for the window.
std::optional<CLogItem> TakeLogItem(HWND window);

/// Adds the line end.
void WriteLogLine(File& file, std::string line, bool flush);

/// The line that begins a log: the module's version, the date and the system's version.
std::string MakeHeaderLine();

}  // namespace halvane
