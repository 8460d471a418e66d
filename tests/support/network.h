#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/peer.h"

namespace halvane::test {

inline constexpr const char* Loopback = "127.0.0.1";

/// A TCP port on which nothing listens.
long FreePort();

/// Whether something has taken the port. It finds out without connecting, so a server sees nothing of it.
bool IsPortTaken(long port);

/// Dispatches this thread's window messages, as a host does, until the condition holds. False if the time passes first.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// RunPeer for a program that talks to a server of this thread, whose events need their messages dispatched.
PeerResult RunPeerPumping(const PeerCommand& command);

/// A program that listens on a free port, which becomes its last argument. It is ready once constructed.
///
///     PeerServer server({"storescp", "-od", folder.Path()});
class PeerServer {
public:
    explicit PeerServer(PeerCommand command);

    long Port() const { return port_; }
    std::string Output() const { return peer_.Output(); }
    bool WaitForOutput(std::string_view text) const { return peer_.WaitForOutput(text, std::chrono::seconds(10)); }

private:
    long port_ = FreePort();
    BackgroundPeer peer_;
};

/// A dcmqrscp that holds the given files and answers to `Title`.
class PeerArchive {
public:
    static constexpr const char* Title = "ARCHIVE";

    /// A title that it knows as the destination of a C-MOVE.
    struct Destination {
        std::string title;
        long port;
    };

    explicit PeerArchive(const std::vector<std::filesystem::path>& files,
                         const std::vector<Destination>& destinations = {}, const PeerCommand& options = {});

    long Port() const { return server_.Port(); }
    const PeerServer& Server() const { return server_; }

private:
    TempFolder folder_;
    PeerServer server_;
};

}  // namespace halvane::test
