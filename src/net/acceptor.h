#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame/worker_thread.h"
#include "net/dicom_connection.h"
#include "net/waiting_room.h"
#include "platform/critical_section.h"

namespace halvane {

/// What a provider's owner does with the traffic, called on the thread of each incoming association.
class RequestHandler {
public:
    /// True accepts.
    virtual bool AssociationRequest(DicomConnection& connection, CAssociationSocketIn& association) = 0;
    /// Answers one request, which the connection already shows. Raising aborts the association.
    virtual void ProcessRequest(DicomConnection& connection, CAssociationSocketIn& association,
                                const DimseMessage& request) = 0;
    /// After a release, and only when the setting "DisableAssociationClosed" is 0.
    virtual void AssociationClose(DicomConnection& connection) = 0;

protected:
    ~RequestHandler() = default;
};

/// Listening ports, and a thread for each association that comes in through them.
class Acceptor {
public:
    /// The link is for the connections that are made, and for reporting failed associations.
    Acceptor(RequestHandler& handler, SmartPtr<ProviderLink> link);
    /// Closes the ports, stops every association and waits for their threads. A handler that is waiting for something
    /// must have been woken first.
    ~Acceptor();

    /// An empty address stands for every local one. A port that has been stopped, but whose associations go on, takes
    /// associations again, made by `makeSocket`.
    bool Listen(long port, const std::string& address = {}, const Listener::SocketMaker& makeSocket = {});
    /// Takes no more associations. Those that have come in go on, and the port keeps its socket until they have ended.
    void StopListening(long port, const std::string& address = {});

private:
    class ListeningPort;
    using PortKey = std::pair<std::uint16_t, IpAddress>;

    struct Incoming {
        /// Null once the thread, or the waiting room, has no further use for the acceptor.
        SmartPtr<CAssociationSocketIn> association;
        /// The one that it came through, which it keeps for as long as the association is set.
        ListeningPort* port;
        /// Not counted: the thread holds it for as long as this is set.
        DicomConnection* connection = nullptr;
        /// None while the connection waits for its first bytes.
        std::optional<WorkerThread> thread = std::nullopt;
        /// Counted among the simultaneous associations.
        bool isAdmitted = false;
    };

    static std::optional<PortKey> KeyOf(long port, const std::string& address);
    bool OpenPort(PortKey key, const Listener::SocketMaker& makeSocket);
    /// Under portsLock_.
    void ForgetClosedPorts();

    void OnAccept(std::unique_ptr<CSyncSocket> socket, ListeningPort& port);
    /// On the waiting room's thread: once the connection has something to say, and when it has kept silent too long.
    void Begin(Incoming& incoming);
    void Forget(Incoming& incoming);
    /// Under incomingLock_, for an association that has ended or never began.
    SmartPtr<CAssociationSocketIn> Discharge(Incoming& incoming);
    void JoinFinishedThreads();
    void RunIncomingConnection(Incoming& incoming);
    /// Raises, once the request has been rejected, when the setting "MaxAssociations" allows no more.
    void Admit(Incoming& incoming);
    void RunAssociation(DicomConnection& connection, CAssociationSocketIn& association);

    RequestHandler& handler_;
    SmartPtr<ProviderLink> link_;

    CriticalSection portsLock_;
    std::map<PortKey, std::unique_ptr<ListeningPort>> ports_;

    CriticalSection incomingLock_;
    std::list<Incoming> incoming_;
    std::size_t admitted_ = 0;

    WaitingRoom room_;
};

}  // namespace halvane
