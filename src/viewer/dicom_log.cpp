/*
 * Keeps the latest log lines in a queue and shows them in a read-only edit window, with an
 * optional copy to a file. Subscribe registers the window with the log, items then arrive as
 * messages, and OnMessage hands their text to AddLine. The window is not rewritten for each line:
 * AddLine starts a timer if none runs, and its tick lets ShowLines replace the whole text and stop
 * the timer. Without a window nothing is registered or shown.
 */
#include "viewer/dicom_log.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "com/dispatch_table.h"
#include "com/stock_members.h"
#include "frame/consent.h"
#include "frame/error.h"
#include "frame/log_window.h"
#include "frame/settings.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "resource.h"

namespace halvane {
namespace {

constexpr UINT_PTR UpdateTimerId = 1;

}  // namespace

DicomLog::DicomLog() : Control(Class(), ControlClass()) {}

DicomLog::~DicomLog() {
    // Done here, while the members and this class's overrides still exist; in the base's
    // destructor, virtual calls would no longer reach them.
    DestroyControlWindow();
}

void DicomLog::DoPropExchange(PropertyExchange& exchange) {
    exchange.Exchange("Level", level_, DefaultLevel);
    exchange.Exchange("LogLength", length_, DefaultLength);
    exchange.Exchange("UpdateInterval", updateInterval_, DefaultUpdateInterval);
    // Loaded values replace the length and level in use, so the old lines go and the window is
    // registered anew. Before there is a window, Subscribe does nothing and OnWindowCreated makes
    // up for it.
    if (exchange.IsLoading()) {
        Clear();
        Subscribe();
    }
}

void DicomLog::OnDraw(const DrawRequest& request) {
    AddHeaderOnce();
    // The first draw in a window shows the lines at once instead of after the update interval.
    // Window() is tested first, so a draw without a window does not use up the flag.
    if (Window() && !std::exchange(hasBeenDrawn_, true)) {
        ShowLines();
    }
    DrawSystemClass(request);
}

LRESULT DicomLog::OnMessage(const WindowMessage& message) {
    if (message.id == LogItemMessage) {
        // There may be no item to take; the message counts as handled all the same.
        if (const std::optional<CLogItem> item = TakeLogItem(Window())) {
            AddHeaderOnce();
            AddLine(item->text);
        }
        return 0;
    }
    if (message.id == WM_TIMER && message.wParam == UpdateTimerId) {
        ShowLines();
        return 0;
    }
    return Control::OnMessage(message);
}

void DicomLog::OnWindowCreated() {
    lines_.clear();
    Subscribe();
}

void DicomLog::OnWindowDestroyed(HWND window) {
    UnregisterLogWindow(window);
    // The timer is bound to this window. Left set, it would also keep AddLine from starting one
    // for the next window.
    updateTimer_.reset();
}

void DicomLog::Subscribe() {
    if (const HWND window = Window()) {
        RegisterLogWindow(window, static_cast<LogLevel>(level_));
    }
}

void DicomLog::OnLevelChanged() {
    Subscribe();
    SetModifiedFlag();
}

void DicomLog::SetLength(long length) {
    length_ = length;
    // AddLine drops at most one line for each that it adds, so a shorter length would never be
    // reached by itself: with 49 lines held and a length of 10, it would stay at 49.
    Clear();
    SetModifiedFlag();
}

void DicomLog::AddHeaderOnce() {
    // The flag is never reset, so the header does not come back after Clear.
    if (!std::exchange(hasHeader_, true)) {
        AddLine(MakeHeaderLine());
    }
}

void DicomLog::AddLine(const std::string& line) {
    lines_.push_back(line);
    // With a length of 50, the 50th line makes the first one go and 49 remain. A length of 1 or
    // less keeps none, but the file below still gets the line.
    if (MessageCount() >= length_) {
        lines_.pop_front();
    }
    // A running timer is left alone, so a steady stream of lines cannot put off the update. A
    // negative interval would turn into a huge unsigned one, hence the lower bound of 0.
    if (!updateTimer_ && Window()) {
        updateTimer_.emplace(Window(), UpdateTimerId, std::max(updateInterval_, 0L));
    }
    if (copy_) {
        try {
            WriteLogLine(*copy_, line, GetRegFlag("LogFlush", false));
        } catch (const SystemError&) {
            // A full disk costs the file a line, but not the window.
        }
    }
}

void DicomLog::ShowLines() {
    // SetTimer repeats until it is killed; dropping the timer here makes it fire once and lets the
    // next line start a new one.
    updateTimer_.reset();
    if (const HWND window = Window()) {
        SetWindowTextW(window, Widen(Messages(MessageCount())).c_str());
    }
}

std::string DicomLog::Messages(long items) const {
    std::string text;
    // With 49 lines held, 10 items skip the first 39, 100 items are cut to 49 and skip none, and a
    // negative number gives an empty text.
    for (const std::string& line : lines_ | std::views::drop(MessageCount() - std::clamp(items, 0L, MessageCount()))) {
        text.append(line).append("\r\n");
    }
    return text;
}

void DicomLog::Clear() {
    lines_.clear();
    ShowLines();
}

void DicomLog::FileOpen(const std::wstring& name) {
    CheckScriptSafety(ScriptOperation::FileWrite);
    try {
        // When this throws, copy_ has not been assigned, so copying to a file opened earlier goes
        // on.
        copy_ = File::Create(name, File::Sharing::Read);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::FileOpen, error.what());
    }
}

const ClassDescription& DicomLog::Class() {
    // Built at the first call and shared by all instances. A new UpdateInterval only marks the
    // control as modified; a timer that already runs keeps its old interval.
    static const ClassDescription description{
        "DicomLog",
        ClassNumber::DicomLog,
        "A control that shows the log",
        {
            Field<&DicomLog::level_, &DicomLog::OnLevelChanged>(1, "LogLevel", "The levels that are shown, as bits"),
            Property<&DicomLog::Length, &DicomLog::SetLength>(
                2, "LogLength", "One more than the number of lines that are kept; setting it drops them"),
            Field<&DicomLog::updateInterval_, &DicomLog::SetModifiedFlag>(
                3, "UpdateInterval", "The milliseconds after which new lines are shown"),
            Get<&DicomLog::MessageCount>(4, "MessageCount", "The number of lines that are held"),
            Method<&DicomLog::Clear>(5, "Clear", "Drops every line"),
            Method<&DicomLog::FileOpen>(6, "FileOpen", {"FileName"}, "Copies the lines to a file from now on"),
            Method<&DicomLog::FileClose>(7, "FileClose", "Stops copying the lines to a file"),
            Get<&DicomLog::Messages>(8, "Messages", {"Items"}, "The last lines, oldest first"),
            BorderStyleProperty(),
            BackColorProperty(),
            AddressProperty(),
        },
        std::vector<EventDescription>{}};
    return description;
}

const ControlDescription& DicomLog::ControlClass() {
    // The property page refers to the properties by the names that Class() gives them, so a
    // renamed one has to change in both. ES_MULTILINE is what makes the line ends from Messages
    // break the text.
    static const ControlDescription description{
        .coclassName = "DicomLog",
        .userTypeName = IDS_LOG,
        .toolboxBitmap = IDB_LOG,
        .insertable = false,
        .version = 0x40002,
        .pages = {{.number = ClassNumber::DicomLogPropPage,
                   .progId = L"HalvaneVesk.DicomLogPropPage.1",
                   .typeName = IDS_LOG_PAGE,
                   .title = IDS_LOG_PAGE_CAPTION,
                   .dialog = IDD_LOG_PAGE,
                   .fields = {{IDC_LOG_LEVEL, L"LogLevel", VT_I4},
                              {IDC_LOG_LENGTH, L"LogLength", VT_I4},
                              {IDC_LOG_UPDATE_INTERVAL, L"UpdateInterval", VT_I4}}}},
        .systemClass = L"EDIT",
        .extraStyles = WS_HSCROLL | WS_VSCROLL | ES_READONLY | ES_MULTILINE};
    return description;
}

}  // namespace halvane
