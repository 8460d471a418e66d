#include "support/exclusive_ports.h"

#include <map>
#include <mutex>

namespace halvane::test {
namespace {

/// What the system itself has, since the module may be this program.
template <class Function>
Function* SystemFunction(const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ws2_32.dll"), name)));
}

std::mutex lock;
/// Each open connection that such a listener accepted, with its port in network byte order.
std::map<SOCKET, u_short> accepted;

/// 0 when it cannot be told.
u_short PortOf(const sockaddr* name, int size) {
    if (!name || size < static_cast<int>(sizeof(sockaddr_in)) || name->sa_family != AF_INET) {
        return 0;
    }
    return reinterpret_cast<const sockaddr_in*>(name)->sin_port;
}

bool IsExclusive(SOCKET handle) {
    BOOL isExclusive = FALSE;
    int size = sizeof isExclusive;
    return getsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&isExclusive), &size) == 0 &&
           isExclusive;
}

bool HasOpenConnections(u_short port) {
    const std::scoped_lock held(lock);
    for (const auto& [handle, itsPort] : accepted) {
        if (itsPort == port) {
            return true;
        }
    }
    return false;
}

int WSAAPI Bind(SOCKET handle, const sockaddr* name, int size) {
    if (const u_short port = PortOf(name, size); port != 0 && HasOpenConnections(port)) {
        WSASetLastError(WSAEADDRINUSE);
        return SOCKET_ERROR;
    }
    return SystemFunction<decltype(bind)>("bind")(handle, name, size);
}

SOCKET WSAAPI Accept(SOCKET listener, sockaddr* address, int* size) {
    const SOCKET handle = SystemFunction<decltype(accept)>("accept")(listener, address, size);
    sockaddr_in local{};
    int localSize = sizeof local;
    if (handle != INVALID_SOCKET && IsExclusive(listener) &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&local), &localSize) == 0) {
        const std::scoped_lock held(lock);
        accepted[handle] = local.sin_port;
    }
    return handle;
}

int WSAAPI Close(SOCKET handle) {
    {
        const std::scoped_lock held(lock);
        accepted.erase(handle);
    }
    return SystemFunction<decltype(closesocket)>("closesocket")(handle);
}

}  // namespace

ExclusivePorts::ExclusivePorts(HMODULE module)
    : bind_(module, "ws2_32.dll", "bind", reinterpret_cast<void*>(&Bind)),
      accept_(module, "ws2_32.dll", "accept", reinterpret_cast<void*>(&Accept)),
      close_(module, "ws2_32.dll", "closesocket", reinterpret_cast<void*>(&Close)) {
    // What an earlier one saw closed after it had gone.
    const std::scoped_lock held(lock);
    accepted.clear();
}

}  // namespace halvane::test
