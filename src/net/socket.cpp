#include "net/socket.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "frame/error.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

sockaddr_in Endpoint(IpAddress address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    endpoint.sin_addr.s_addr = address;
    return endpoint;
}

/// `query` is getsockname or getpeername. All zero when it fails.
sockaddr_in EndpointOf(const SocketHandle& handle, decltype(&getsockname) query) {
    sockaddr_in endpoint{};
    int size = sizeof endpoint;
    handle.Call(query, reinterpret_cast<sockaddr*>(&endpoint), &size);
    return endpoint;
}

std::string DottedText(IpAddress address) {
    return inet_ntoa(Endpoint(address, 0).sin_addr);
}

int CallSize(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

[[noreturn]] void ThrowSocketError(const SocketHandle& handle, Error timeout) {
    const int code = handle.IsClosed() ? WSAECONNABORTED : WSAGetLastError();
    if (code == WSAETIMEDOUT) {
        ThrowDicomError(timeout);
    }
    ThrowDicomError(Error::SocketDisconnected, code, FormatSystemError(code));
}

/// A port that has just been closed can take a moment to come free.
template <class Attempt>
bool RetryWhileInUse(Attempt attempt) {
    for (const DWORD pause : {0, 10, 20, 30}) {
        if (attempt() == 0) {
            return true;
        }
        if (WSAGetLastError() != WSAEADDRINUSE) {
            return false;
        }
        Sleep(pause);
    }
    return false;
}

}  // namespace

SOCKET NewSocket(SocketOpener open) {
    constexpr DWORD Flags = WSA_FLAG_OVERLAPPED;
    if (const SOCKET handle = open(AF_INET, SOCK_STREAM, 0, nullptr, 0, Flags | WSA_FLAG_NO_HANDLE_INHERIT);
        handle != INVALID_SOCKET || WSAGetLastError() != WSAEINVAL) {
        return handle;
    }
    // Windows 7 without its first service pack knows no such flag, and refuses it.
    const SOCKET handle = open(AF_INET, SOCK_STREAM, 0, nullptr, 0, Flags);
    if (handle != INVALID_SOCKET) {
        SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    }
    return handle;
}

std::optional<IpAddress> ResolveAddress(const std::string& host) {
    IpAddress address = inet_addr(host.c_str());
    if (address != INADDR_NONE) {
        return address;
    }
    const hostent* entry = gethostbyname(host.c_str());
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0]) {
        return std::nullopt;
    }
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return address;
}

void SocketHandle::SetOption(int level, int option, DWORD value) const {
    Call(setsockopt, level, option, reinterpret_cast<const char*>(&value), int{sizeof value});
}

void SocketHandle::Close() {
    if (closed_.exchange(true) || handle_ == INVALID_SOCKET) {
        return;
    }
    // Repeated, because a call that is just about to block has nothing to cancel yet.
    while (!TryAcquireSRWLockExclusive(&inUse_)) {
        CancelIoEx(reinterpret_cast<HANDLE>(handle_), nullptr);
        Sleep(1);
    }
    closesocket(handle_);
    ReleaseSRWLockExclusive(&inUse_);
}

CSyncSocket::CSyncSocket() : CSyncSocket(NewSocket()) {}

CSyncSocket::CSyncSocket(SOCKET handle) : handle_(handle) {
    handle_.SetOption(IPPROTO_TCP, TCP_NODELAY, TRUE);
}

bool CSyncSocket::Connect(const std::string& host, std::uint16_t port) {
    const std::optional<IpAddress> address = ResolveAddress(host);
    if (!address) {
        return false;
    }
    const sockaddr_in endpoint = Endpoint(*address, port);
    return handle_.Call(connect, reinterpret_cast<const sockaddr*>(&endpoint), int{sizeof endpoint}) == 0;
}

std::size_t CSyncSocket::Receive(std::span<std::uint8_t> buffer) {
    const int received = handle_.Call(recv, reinterpret_cast<char*>(buffer.data()), CallSize(buffer.size()), 0);
    if (received < 0) {
        ThrowSocketError(handle_, Error::ReceiveTimeout);
    }
    return received;
}

void CSyncSocket::Send(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const int sent = handle_.Call(send, reinterpret_cast<const char*>(bytes.data()), CallSize(bytes.size()), 0);
        if (sent <= 0) {
            ThrowSocketError(handle_, Error::SendTimeout);
        }
        bytes = bytes.subspan(sent);
    }
}

bool CSyncSocket::IsReadable() {
    return handle_.Call([](SOCKET handle) {
        fd_set sockets{.fd_count = 1, .fd_array = {handle}};
        timeval noWait{};
        return select(0, &sockets, nullptr, nullptr, &noWait) != 0;
    });
}

void CSyncSocket::Watch(HANDLE event) {
    handle_.Call(WSAEventSelect, event, long{FD_READ | FD_CLOSE});
}

bool CSyncSocket::HasArrivals() {
    WSANETWORKEVENTS events{};
    // A socket that cannot be asked has nothing more to wait for.
    return handle_.Call(WSAEnumNetworkEvents, HANDLE{nullptr}, &events) != 0 || events.lNetworkEvents != 0;
}

void CSyncSocket::Unwatch() {
    handle_.Call(WSAEventSelect, HANDLE{nullptr}, long{0});
    u_long nonBlocking = 0;
    handle_.Call(ioctlsocket, static_cast<long>(FIONBIO), &nonBlocking);
}

void CSyncSocket::SetTimeouts(std::optional<std::chrono::milliseconds> receive,
                              std::optional<std::chrono::milliseconds> send) {
    const auto apply = [this](int option, std::atomic<DWORD>& current,
                              std::optional<std::chrono::milliseconds> wanted) {
        const auto value = static_cast<DWORD>(wanted ? std::clamp<std::int64_t>(wanted->count(), 1, INT_MAX) : 0);
        if (current.exchange(value) != value) {
            handle_.SetOption(SOL_SOCKET, option, value);
        }
    };
    apply(SO_RCVTIMEO, receiveTimeout_, receive);
    apply(SO_SNDTIMEO, sendTimeout_, send);
}

std::optional<std::chrono::milliseconds> CSyncSocket::SendTimeout() const {
    const DWORD timeout = sendTimeout_;
    return timeout != 0 ? std::optional(std::chrono::milliseconds(timeout)) : std::nullopt;
}

std::string CSyncSocket::PeerAddress() const {
    return DottedText(EndpointOf(handle_, getpeername).sin_addr.s_addr);
}

std::string CSyncSocket::LocalAddress() const {
    char name[256] = {};
    const std::optional<IpAddress> address = gethostname(name, sizeof name) == 0 ? ResolveAddress(name) : std::nullopt;
    return DottedText(address ? *address : EndpointOf(handle_, getsockname).sin_addr.s_addr);
}

std::uint16_t CSyncSocket::LocalPort() const {
    return ntohs(EndpointOf(handle_, getsockname).sin_port);
}

std::unique_ptr<Listener> Listener::Open(std::uint16_t port, IpAddress address, SocketMaker makeSocket,
                                         SocketOpener open) {
    auto listener = std::make_unique<Listener>(NewSocket(open), std::move(makeSocket));
    const SocketHandle& handle = listener->handle_;
    const sockaddr_in endpoint = Endpoint(address, port);
    const auto* name = reinterpret_cast<const sockaddr*>(&endpoint);
    // Else another program could bind the same port on one address, and take the connections meant for this one.
    handle.SetOption(SOL_SOCKET, SO_EXCLUSIVEADDRUSE, TRUE);
    if (!RetryWhileInUse([&] { return handle.Call(bind, name, int{sizeof endpoint}); })) {
        return nullptr;
    }
    handle.SetOption(SOL_SOCKET, SO_DONTLINGER, TRUE);
    handle.SetOption(SOL_SOCKET, SO_KEEPALIVE, TRUE);
    if (!RetryWhileInUse([&] { return handle.Call(listen, SOMAXCONN); })) {
        return nullptr;
    }
    return listener;
}

std::unique_ptr<CSyncSocket> Listener::Accept() {
    constexpr DWORD PauseAfterFailure = 20;
    while (!handle_.IsClosed()) {
        if (const SOCKET accepted = handle_.Call(accept, nullptr, nullptr); accepted != INVALID_SOCKET) {
            if (std::unique_ptr<CSyncSocket> socket = Take(accepted)) {
                return socket;
            }
        } else if (!handle_.IsClosed()) {
            Sleep(PauseAfterFailure);
        }
    }
    return nullptr;
}

std::unique_ptr<CSyncSocket> Listener::Take(SOCKET accepted) const {
    if (!makeSocket_) {
        return std::make_unique<CSyncSocket>(accepted);
    }
    std::unique_ptr<CSyncSocket> socket = makeSocket_(accepted);
    if (!socket) {
        // A reset, as near as a port that listens comes to refusing the connection.
        const SocketHandle turnedAway(accepted);
        const linger abortive{.l_onoff = 1, .l_linger = 0};
        turnedAway.Call(setsockopt, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                        int{sizeof abortive});
    }
    return socket;
}

std::uint16_t Listener::Port() const {
    return ntohs(EndpointOf(handle_, getsockname).sin_port);
}

}  // namespace halvane
