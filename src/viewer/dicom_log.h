#pragma once

#include <deque>
#include <optional>
#include <string>

#include "com/control.h"
#include "platform/file.h"
#include "platform/window_timer.h"

namespace halvane {

/// A control that shows the last lines of the module's log, and can copy the lines to a file. It receives them for as
/// long as it has a window.
class DicomLog final : public Control {
public:
    DicomLog();
    ~DicomLog() override;

    static const ClassDescription& Class();
    static const ControlDescription& ControlClass();

private:
    static constexpr long DefaultLevel = 7;
    static constexpr long DefaultLength = 50;
    static constexpr long DefaultUpdateInterval = 1000;

    void DoPropExchange(PropertyExchange& exchange) override;
    void OnDraw(const DrawRequest& request) override;
    LRESULT OnMessage(const WindowMessage& message) override;
    void OnWindowCreated() override;
    void OnWindowDestroyed(HWND window) override;

    long Length() const { return length_; }
    void SetLength(long length);
    long MessageCount() const { return static_cast<long>(lines_.size()); }
    std::string Messages(long items) const;
    void Clear();
    void FileOpen(const std::wstring& name);
    void FileClose() { copy_.reset(); }

    void OnLevelChanged();
    void Subscribe();
    void AddHeaderOnce();
    void AddLine(const std::string& line);
    void ShowLines();

    long level_ = DefaultLevel;
    /// One more than the number of lines that are kept.
    long length_ = DefaultLength;
    long updateInterval_ = DefaultUpdateInterval;

    /// Oldest first, without line ends.
    std::deque<std::string> lines_;
    std::optional<File> copy_;
    /// Runs while the window lacks some of the lines.
    std::optional<WindowTimer> updateTimer_;
    bool hasHeader_ = false;
    bool hasBeenDrawn_ = false;
};

}  // namespace halvane
