#include "support/network.h"

#include <winsock2.h>

#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/scope_exit.h"

namespace halvane::test {
namespace {

PeerCommand WithPort(PeerCommand command, long port) {
    command.emplace_back(std::to_string(port));
    return command;
}

PeerCommand PrepareArchive(const TempFolder& folder, const std::vector<std::filesystem::path>& files,
                           const std::vector<PeerArchive::Destination>& destinations, const PeerCommand& options) {
    std::ostringstream configuration;
    configuration << "MaxPDUSize = 16384\nMaxAssociations = 16\nHostTable BEGIN\n";
    for (const auto& [title, port] : destinations) {
        configuration << "host" << port << " = (" << title << ", " << Loopback << ", " << port << ")\n";
    }
    configuration << "HostTable END\nVendorTable BEGIN\nVendorTable END\nAETable BEGIN\n"
                  << PeerArchive::Title << ' ' << PeerArgument(folder.Path()).Text() << " RW (500, 1024mb) ANY\n"
                  << "AETable END\n";
    WriteText(folder / "archive.cfg", configuration.str());

    PeerCommand index{"dcmqridx", folder.Path()};
    // Copies, because the archive deletes a file when its instance is stored again.
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path copy = folder / ("held" + std::to_string(index.size()));
        std::filesystem::copy_file(file, copy);
        index.emplace_back(copy);
    }
    if (const PeerResult result = RunPeer(index); result.status != 0) {
        throw std::runtime_error("dcmqridx failed:\n" + result.output);
    }

    PeerCommand command{"dcmqrscp", "-c", folder / "archive.cfg"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

}  // namespace

long FreePort() {
    static WSADATA winsock;
    [[maybe_unused]] static const int started = WSAStartup(MAKEWORD(2, 2), &winsock);

    // The system's own choice of port is what every outgoing connection and every other test program gets too, so a
    // port is drawn below Linux's range for those instead, and tried.
    constexpr int Lowest = 20000;
    constexpr int Highest = 32767;
    constexpr int Tries = 100;
    static std::mt19937 draw{std::random_device{}()};
    static std::mutex drawing;
    const std::scoped_lock lock(drawing);
    for (int attempt = 0; attempt < Tries; ++attempt) {
        const auto port = static_cast<u_short>(std::uniform_int_distribution(Lowest, Highest)(draw));
        const SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
        const ScopeExit close([probe] { closesocket(probe); });
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
        if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return port;
        }
    }
    throw std::runtime_error("No free port: error " + std::to_string(WSAGetLastError()));
}

bool IsPortTaken(long port) {
    // A trial bind could take the port from a server that is just starting, so Linux is asked instead.
    constexpr std::string_view Listening = "0A";
    std::ifstream table(FromUnixPath("/proc/net/tcp"));
    std::string line;
    while (std::getline(table, line)) {
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        std::istringstream(line) >> slot >> local >> remote >> state;
        if (state == Listening && std::stol(local.substr(local.find(':') + 1), nullptr, 16) == port) {
            return true;
        }
    }
    return false;
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        }
    }
    return true;
}

PeerResult RunPeerPumping(const PeerCommand& command) {
    auto result = std::async(std::launch::async, [&] { return RunPeer(command); });
    PumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              defaultPeerTimeout);
    return result.get();
}

PeerServer::PeerServer(PeerCommand command) : peer_(WithPort(std::move(command), port_)) {
    if (!PumpUntil([this] { return IsPortTaken(port_); })) {
        throw std::runtime_error("The server did not start. It printed:\n" + Output());
    }
}

PeerArchive::PeerArchive(const std::vector<std::filesystem::path>& files, const std::vector<Destination>& destinations,
                         const PeerCommand& options)
    : server_(PrepareArchive(folder_, files, destinations, options)) {}

}  // namespace halvane::test
