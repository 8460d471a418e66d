#pragma once

#include <cstddef>

namespace halvane::test {

/// Wine's Schannel has no server side. While this lives, the function table that Secur32 hands out has one, which
/// speaks real TLS through Mbed TLS. A client's calls still go to Schannel.
class ServerProvider {
public:
    ServerProvider();
    ~ServerProvider();
    ServerProvider(const ServerProvider&) = delete;
    ServerProvider& operator=(const ServerProvider&) = delete;

    /// The server's credentials, contexts and tokens that have been handed out and not given back.
    static std::size_t Outstanding();
};

}  // namespace halvane::test
