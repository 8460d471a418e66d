#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "net/cert_context.h"
#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane {

/// An IPv4 address in network byte order.
using IpAddress = std::uint32_t;

/// WSASocketW, or a stand-in for it.
using SocketOpener = SOCKET(WSAAPI*)(int family, int type, int protocol, WSAPROTOCOL_INFOW* protocolInfo, GROUP group,
                                     DWORD flags);

/// A TCP socket that a child process of the host does not inherit, and so cannot keep a port or a connection open.
/// INVALID_SOCKET when it cannot be made, with the reason in WSAGetLastError.
SOCKET NewSocket(SocketOpener open = &WSASocketW);

/// A dotted address, or the first address of a host name.
std::optional<IpAddress> ResolveAddress(const std::string& host);

/// Owns a system socket that one thread may close while another is blocked in it. The handle is given back only when
/// no call is using it, since the system may hand the same value to the next connection at once.
class SocketHandle {
public:
    explicit SocketHandle(SOCKET handle) : handle_(handle) {}
    ~SocketHandle() { Close(); }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;

    /// Calls a Winsock function with the socket as its first argument, which is invalid once it has been closed.
    template <class Function, class... Arguments>
    auto Call(Function function, Arguments... arguments) const {
        AcquireSRWLockShared(&inUse_);
        const auto result = function(closed_ ? INVALID_SOCKET : handle_, arguments...);
        ReleaseSRWLockShared(&inUse_);
        return result;
    }

    void SetOption(int level, int option, DWORD value) const;

    void Close();
    bool IsClosed() const { return closed_; }

private:
    const SOCKET handle_;
    std::atomic<bool> closed_ = false;
    mutable SRWLOCK inUse_ = SRWLOCK_INIT;
};

/// A TCP socket that blocks. One thread may send while another receives, and any may Close it. A secure socket
/// stands in for it by overriding the virtual members.
class CSyncSocket {
public:
    /// Not yet connected.
    CSyncSocket();
    /// Takes over a handle.
    explicit CSyncSocket(SOCKET handle);
    virtual ~CSyncSocket() = default;

    /// False when the name doesn't resolve or nobody answers.
    virtual bool Connect(const std::string& host, std::uint16_t port);

    /// Runs on an accepted connection's own thread, before its first PDU.
    virtual void Negotiate() {}

    /// The certificate of a peer that has had to show one.
    virtual CertificateContext PeerCertificate() const { return nullptr; }

    /// Waits for at least one byte and returns how many came; 0 when the peer has closed. Raises
    /// Error::ReceiveTimeout or Error::SocketDisconnected.
    virtual std::size_t Receive(std::span<std::uint8_t> buffer);
    /// Sends everything, or raises Error::SendTimeout or Error::SocketDisconnected.
    virtual void Send(std::span<const std::uint8_t> bytes);
    /// Whether Receive would return at once.
    virtual bool IsReadable();
    /// Sends whatever has to precede an orderly Close.
    virtual void EndSession() noexcept {}

    /// Until Unwatch, the socket does not block, and `event` is set once bytes or the end have come. A secure socket
    /// is watched for the raw bytes of its handshake.
    void Watch(HANDLE event);
    /// Whether bytes or the end have come since Watch; each is told once.
    bool HasArrivals();
    /// Blocks again.
    void Unwatch();

    /// None to wait for ever.
    void SetTimeouts(std::optional<std::chrono::milliseconds> receive, std::optional<std::chrono::milliseconds> send);
    /// From any thread. None to wait for ever.
    std::optional<std::chrono::milliseconds> SendTimeout() const;

    /// Ends a call that blocks, now or later. Safe to repeat.
    void Close() { handle_.Close(); }
    bool IsClosed() const { return handle_.IsClosed(); }

    std::string PeerAddress() const;
    /// The first address of this computer's name, whichever one the connection uses.
    std::string LocalAddress() const;
    std::uint16_t LocalPort() const;

private:
    SocketHandle handle_;
    /// As Winsock has them, in milliseconds with 0 for none.
    std::atomic<DWORD> receiveTimeout_ = 0;
    std::atomic<DWORD> sendTimeout_ = 0;
};

/// A TCP port that takes connections.
class Listener {
public:
    /// Makes the socket that takes over an accepted handle, or none to turn the connection away. Without a maker it is
    /// a plain socket.
    using SocketMaker = std::function<std::unique_ptr<CSyncSocket>(SOCKET handle)>;

    /// Null when the port cannot be had. Address 0 is every local one.
    static std::unique_ptr<Listener> Open(std::uint16_t port, IpAddress address, SocketMaker makeSocket = {},
                                          SocketOpener open = &WSASocketW);

    /// Takes over a handle.
    Listener(SOCKET handle, SocketMaker makeSocket) : handle_(handle), makeSocket_(std::move(makeSocket)) {}

    /// Waits for the next connection that is taken, through failures that pass. Null only once the listener has been
    /// closed.
    std::unique_ptr<CSyncSocket> Accept();

    /// The one that the system chose, when 0 was asked for.
    std::uint16_t Port() const;

    /// From any thread.
    void Close() { handle_.Close(); }

private:
    std::unique_ptr<CSyncSocket> Take(SOCKET accepted) const;

    SocketHandle handle_;
    const SocketMaker makeSocket_;
};

}  // namespace halvane
