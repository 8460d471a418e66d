#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/folders.h"
#include "support/temp_folder.h"

namespace halvane::test {

// One word of a Linux command line: UTF-8 text as it is, or a Windows path under its Linux name.
class PeerArgument {
public:
    PeerArgument(const char* text) : text_(text) {}
    PeerArgument(std::string text) : text_(std::move(text)) {}
    PeerArgument(const std::filesystem::path& path);

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

using PeerCommand = std::vector<PeerArgument>;

struct PeerResult {
    int status = 0;      // As a shell gives it: 127 for no such program, 128 + n after signal n.
    std::string output;  // Standard output and standard error together.
};

inline constexpr std::chrono::seconds defaultPeerTimeout{60};

// A Linux program, found in /usr/bin, that runs beside the test. It is killed with its children on destruction.
class BackgroundPeer {
public:
    explicit BackgroundPeer(const PeerCommand& command);
    ~BackgroundPeer();
    BackgroundPeer(const BackgroundPeer&) = delete;
    BackgroundPeer& operator=(const BackgroundPeer&) = delete;

    // What it has printed so far.
    std::string Output() const;

    // False if the program ends, or the time passes, without its printing the text.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = defaultPeerTimeout) const;

    // Throws if the program does not end in time.
    PeerResult Wait(std::chrono::milliseconds timeout = defaultPeerTimeout) const;

private:
    bool HasEnded() const;

    TempFolder folder_;
    std::string program_;
};

// Runs a Linux program to its end: RunPeer({"dcmconv", "+ti", inPath, outPath}).
PeerResult RunPeer(const PeerCommand& command, std::chrono::milliseconds timeout = defaultPeerTimeout);

// Runs a program that prints one line for each file named after the command, and returns the lines in order. Throws if
// the program fails.
std::vector<std::string> PeerLinesFor(PeerCommand command, const std::vector<std::filesystem::path>& files);

}  // namespace halvane::test
