#pragma once

#include <future>

#include "mutator.h"
#include "net/socket.h"

// One end of a conversation, played from bytes or recorded as bytes.

namespace halvane::test {

/// A free port that only this computer can reach.
class LoopbackPort {
public:
    LoopbackPort();

    long Number() const { return number_; }

    /// Sends the bytes to the next caller, and waits until it has gone.
    std::future<void> Answer(Bytes bytes) const;

    struct Conversation {
        Bytes requests;
        Bytes responses;
    };

    /// Puts the next caller through to another port.
    std::future<Conversation> Record(long port) const;

private:
    SOCKET Accept() const;

    const long number_;
    const SocketHandle listener_;
};

/// Sends the bytes to a port, and returns all that comes back before the other end closes.
std::future<Bytes> Call(long port, Bytes bytes);

}  // namespace halvane::test
