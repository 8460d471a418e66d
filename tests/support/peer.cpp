#include "support/peer.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace halvane::test {
namespace {

using namespace std::chrono_literals;

// Wine starts a Linux program but gives no handle to it, so a shell stands between and speaks through files. The
// watcher also fires when the folder goes, so that a peer does not outlive a test program that crashed.
constexpr std::string_view supervisor = R"(
export PATH=/usr/bin:/bin TCP_NODELAY=1 PYTHONUNBUFFERED=1
exec </dev/null >/dev/null 2>&1
setsid "$@" >>"$folder/output" 2>&1 &
peer=$!
(while [ -e "$folder/running" ]; do sleep 0.02; done; kill -KILL -$peer $peer) &
watcher=$!
wait $peer
echo $? >"$folder/status.new"
kill $watcher
kill -KILL -$peer
mv "$folder/status.new" "$folder/status"
)";

std::string Quote(const PeerArgument& argument) {
    std::string quoted = "'";
    for (const char c : argument.Text()) {
        quoted += c == '\'' ? std::string(R"('\'')") : std::string(1, c);
    }
    return quoted + "'";
}

void StartShell(const std::filesystem::path& script) {
    std::wstring commandLine = L"sh \"" + std::filesystem::path(PeerArgument(script).Text()).wstring() + L'"';
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(FromUnixPath("/bin/sh").c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        throw std::runtime_error("Cannot start /bin/sh: error " + std::to_string(GetLastError()));
    }
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Sleep(2);
    }
    return true;
}

}  // namespace

PeerArgument::PeerArgument(const std::filesystem::path& path) {
    const auto absolute = std::filesystem::absolute(path);
    const std::u8string rest = absolute.relative_path().generic_u8string();
    const char drive = static_cast<char>(std::tolower(absolute.root_name().string().front()));
    if (drive != 'z') {
        const char* prefix = std::getenv("WINEPREFIX");
        text_ = std::string(prefix ? prefix : "") + "/dosdevices/" + drive + ':';
    }
    text_ += '/' + std::string(rest.begin(), rest.end());
}

BackgroundPeer::BackgroundPeer(const PeerCommand& command) : program_(command.at(0).Text()) {
    std::string script = "folder=" + Quote(folder_.Path()) + "\nset --";
    for (const PeerArgument& argument : command) {
        script += ' ' + Quote(argument);
    }
    WriteText(folder_ / "script", script.append(supervisor));
    WriteText(folder_ / "output", "");
    WriteText(folder_ / "running", "");
    StartShell(folder_ / "script");
}

BackgroundPeer::~BackgroundPeer() {
    DeleteFileW((folder_ / "running").c_str());
    // The next test may want the same port.
    WaitUntil([this] { return HasEnded(); }, 5s);
}

std::string BackgroundPeer::Output() const {
    return ReadText(folder_ / "output");
}

bool BackgroundPeer::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) const {
    const auto printed = [&] { return Output().find(text) != std::string::npos; };
    WaitUntil([&] { return HasEnded() || printed(); }, timeout);
    return printed();
}

PeerResult BackgroundPeer::Wait(std::chrono::milliseconds timeout) const {
    if (!WaitUntil([this] { return HasEnded(); }, timeout)) {
        throw std::runtime_error(program_ + " did not end in time. It printed:\n" + Output());
    }
    return {.status = std::stoi(ReadText(folder_ / "status")), .output = Output()};
}

bool BackgroundPeer::HasEnded() const {
    return GetFileAttributesW((folder_ / "status").c_str()) != INVALID_FILE_ATTRIBUTES;
}

PeerResult RunPeer(const PeerCommand& command, std::chrono::milliseconds timeout) {
    return BackgroundPeer(command).Wait(timeout);
}

std::vector<std::string> PeerLinesFor(PeerCommand command, const std::vector<std::filesystem::path>& files) {
    command.insert(command.end(), files.begin(), files.end());
    const PeerResult result = RunPeer(command);
    if (result.status != 0) {
        throw std::runtime_error(result.output);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0, end = 0; start < result.output.size(); start = end + 1) {
        end = std::min(result.output.find('\n', start), result.output.size());
        lines.push_back(result.output.substr(start, end - start));
    }
    return lines;
}

}  // namespace halvane::test
