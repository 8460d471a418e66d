/*
 * Plays or records one side of a TCP conversation on the loopback address. Each public operation
 * runs on a thread of its own and hands back a future, so the caller can drive the module
 * meanwhile. Errors on that thread, such as a refused connection, come out when the result is
 * fetched with get. Reading goes on until the other end closes, so a conversation ends when both
 * sides have shut their sending half.
 */
#include "loopback.h"

#include <array>

#include "support/network.h"

namespace halvane::test {
namespace {

sockaddr_in AddressOf(long port) {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<u_short>(port))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

SOCKET Connect(long port) {
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = AddressOf(port);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("The server takes no more connections");
    }
    return handle;
}

/// All that arrives until the other end closes. It is also passed on, if there is somewhere to pass it.
Bytes Drain(const SocketHandle& from, const SocketHandle* to = nullptr) {
    Bytes all;
    std::array<char, 16384> buffer;
    // A count of 0 means that the other end has closed in good order, so this is where the loop
    // normally ends.
    for (int count; (count = from.Call(recv, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0;) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + count);
        if (to) {
            to->Call(send, buffer.data(), count, 0);
        }
    }
    if (to) {
        // The end of the data is passed on too. Without it, the receiving side would go on waiting
        // for more.
        to->Call(shutdown, SD_SEND);
    }
    return all;
}

/// With the sending side shut, the module has nothing to wait for.
Bytes Play(const SocketHandle& peer, const Bytes& bytes) {
    peer.Call(send, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    peer.Call(shutdown, SD_SEND);
    return Drain(peer);
}

SOCKET Listen(long port) {
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = AddressOf(port);
    if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(handle, 1) != 0) {
        throw std::runtime_error("The port cannot be had");
    }
    return handle;
}

}  // namespace

// The members are initialised in the order of their declaration, so the number is known by the
// time the listener is bound to it.
LoopbackPort::LoopbackPort() : number_(FreePort()), listener_(Listen(number_)) {}

SOCKET LoopbackPort::Accept() const {
    return listener_.Call(accept, nullptr, nullptr);
}

// The task holds a pointer to this object, which must therefore outlive it. A future from
// std::async waits for its task when it is destroyed.
std::future<void> LoopbackPort::Answer(Bytes bytes) const {
    return std::async(std::launch::async, [this, bytes = std::move(bytes)] { Play(SocketHandle(Accept()), bytes); });
}

std::future<LoopbackPort::Conversation> LoopbackPort::Record(long port) const {
    return std::async(std::launch::async, [this, port] {
        const SocketHandle caller(Accept());
        const SocketHandle called(Connect(port));
        // Both directions are copied at the same time, since either side may wait for an answer
        // before it sends more. The future is declared after the sockets, so if the other
        // direction throws, its destructor waits for this task while they still exist.
        auto requests = std::async(std::launch::async, [&] { return Drain(caller, &called); });
        Bytes responses = Drain(called, &caller);
        return Conversation{requests.get(), std::move(responses)};
    });
}

std::future<Bytes> Call(long port, Bytes bytes) {
    return std::async(std::launch::async,
                      [port, bytes = std::move(bytes)] { return Play(SocketHandle(Connect(port)), bytes); });
}

}  // namespace halvane::test
