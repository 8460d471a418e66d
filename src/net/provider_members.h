#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/dispatch_table.h"
#include "net/scp_object.h"

namespace halvane {

/// Every provider shows these members alike, each class under dispatch ids of its own.
struct ListeningMemberIds {
    DISPID oldUnlisten;
    DISPID oldListen;
    DISPID listen;
    DISPID unlisten;
    DISPID listenSpecific;
    DISPID unlistenSpecific;
    DISPID listenSecure;
};

namespace detail {

template <class Self>
struct Listening {
    static bool ListenSpecific(Self& self, long port, const std::string& address) {
        return self.Provider().Listen(port, address);
    }
    static void UnlistenSpecific(Self& self, long port, const std::string& address) {
        self.Provider().StopListening(port, address);
    }

    static bool Listen(Self& self, long port) { return self.Provider().Listen(port); }
    static void Unlisten(Self& self, long port) { self.Provider().StopListening(port); }

    static bool ListenSecure(Self& self, long port, IDispatch* certificate, bool needClientCertificate) {
        return self.Provider().ListenSecure(port, certificate, needClientCertificate);
    }

    // In 16 bits, the ports above 32767 are negative.
    static bool OldListen(Self& self, short port) { return Listen(self, static_cast<std::uint16_t>(port)); }
    static void OldUnlisten(Self& self, short port) { Unlisten(self, static_cast<std::uint16_t>(port)); }
};

}  // namespace detail

/// `Self` has a member `CSCPObject& Provider()`.
template <class Self>
std::vector<Member> ListeningMembers(const ListeningMemberIds& ids) {
    using Bodies = detail::Listening<Self>;
    return {
        Method<&Bodies::OldUnlisten>(ids.oldUnlisten, "_OldUnlisten", {"Port"}, "").Hidden(),
        Method<&Bodies::OldListen>(ids.oldListen, "_OldListen", {"Port"}, "").Hidden(),
        Method<&Bodies::Listen>(ids.listen, "Listen", {"Port"},
                                "Opens a 'listening' TCP port for incoming DICOM Connections"),
        Method<&Bodies::Unlisten>(ids.unlisten, "Unlisten", {"Port"}, "Closes a 'listening' TCP port"),
        Method<&Bodies::ListenSpecific>(ids.listenSpecific, "ListenSpecific", {"Port", "Address"},
                                        "Listen on a specific IP address"),
        Method<&Bodies::UnlistenSpecific>(ids.unlistenSpecific, "UnlistenSpecific", {"Port", "Address"},
                                          "Stop listening on a specific IP address"),
        Method<&Bodies::ListenSecure>(ids.listenSecure, "ListenSecure",
                                      {"Port", "Certificate", "NeedClientCertificate"},
                                      "Listen for secure (TLS) incoming assocations"),
    };
}

}  // namespace halvane
