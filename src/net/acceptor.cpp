#include "net/acceptor.h"

#include <utility>

#include "frame/error.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/scope_exit.h"

namespace halvane {
namespace {

/// Four times what reading or writing the deepest data set takes, with its pixels compressed on the way, but a fraction
/// of what a host's program may give its threads, so that many associations fit in a 32-bit process.
constexpr std::size_t AssociationStackReserve = 512 << 10;

void LogStep(const CAssociationSocket& association, std::string_view text) {
    LogAssocText(association.Number(), Direction::In, LogLevel::Associations, text);
}

void LogRequest(const CAssociationSocket& association, const DimseMessage& request) {
    LogAssocPrintf(association.Number(), Direction::In, LogLevel::Details, "Command = %X", request.Field());
    LogAssocPrintf(association.Number(), Direction::In, LogLevel::Details, "SOP Class = %s", request.SOPClass());
}

}  // namespace

/// An open port with the thread that accepts its connections.
class Acceptor::ListeningPort {
public:
    ListeningPort(Acceptor& owner, std::unique_ptr<Listener> listener)
        : listener_(std::move(listener)), thread_([this, &owner] { AcceptConnections(owner); }) {}
    ~ListeningPort() { listener_->Close(); }

private:
    void AcceptConnections(Acceptor& owner) {
        for (;;) {
            try {
                std::unique_ptr<CSyncSocket> socket = listener_->Accept();
                if (!socket) {
                    return;
                }
                owner.OnAccept(std::move(socket));
            } catch (...) {
                // Want of memory or of a thread costs this connection, not the port.
                LogWrite(NoAssociation, LogLevel::Errors, CurrentDicomError().what());
            }
        }
    }

    std::unique_ptr<Listener> listener_;
    WorkerThread thread_;
};

Acceptor::Acceptor(RequestHandler& handler, SmartPtr<ProviderLink> link) : handler_(handler), link_(std::move(link)) {}

Acceptor::~Acceptor() {
    ports_.clear();
    room_.Close();
    {
        const std::scoped_lock lock(incomingLock_);
        for (const Incoming& incoming : incoming_) {
            if (incoming.association) {
                incoming.association->Stop();
            }
            if (incoming.connection) {
                incoming.connection->StopOutgoing();
            }
        }
    }
    for (const Incoming& incoming : incoming_) {
        if (incoming.thread) {
            incoming.thread->Join();
        }
    }
}

bool Acceptor::Listen(long port, const std::string& address, const Listener::SocketMaker& makeSocket) {
    const std::optional<PortKey> key = KeyOf(port, address);
    const bool isListening = key && OpenPort(*key, makeSocket);
    LogPrintf(NoAssociation, LogLevel::Details,
              isListening ? "Successful listen request - port %i" : "Failed listen request - port %i", port);
    return isListening;
}

void Acceptor::StopListening(long port, const std::string& address) {
    LogPrintf(NoAssociation, LogLevel::Details, "Stopping listening on port %i", port);
    if (const std::optional<PortKey> key = KeyOf(port, address)) {
        const std::scoped_lock lock(portsLock_);
        ports_.erase(*key);
    }
}

std::optional<Acceptor::PortKey> Acceptor::KeyOf(long port, const std::string& address) {
    constexpr IpAddress EveryAddress = 0;
    const std::optional<IpAddress> resolved = address.empty() ? EveryAddress : ResolveAddress(address);
    if (!resolved || !std::in_range<std::uint16_t>(port)) {
        return std::nullopt;
    }
    return PortKey(static_cast<std::uint16_t>(port), *resolved);
}

bool Acceptor::OpenPort(PortKey key, const Listener::SocketMaker& makeSocket) {
    const std::scoped_lock lock(portsLock_);
    std::unique_ptr<Listener> listener =
        ports_.contains(key) ? nullptr : Listener::Open(key.first, key.second, makeSocket);
    if (!listener) {
        return false;
    }
    room_.Open();
    ports_.emplace(key, std::make_unique<ListeningPort>(*this, std::move(listener)));
    return true;
}

void Acceptor::OnAccept(std::unique_ptr<CSyncSocket> socket) {
    LogWrite(NoAssociation, LogLevel::Details, "New TCP Connection received");
    JoinFinishedThreads();

    const SmartPtr<CAssociationSocketIn> association = Make<CAssociationSocketIn>(std::move(socket));
    Incoming* incoming = nullptr;
    {
        const std::scoped_lock lock(incomingLock_);
        incoming = &incoming_.emplace_back(association);
    }
    room_.Enter(association, {.arrived = [this, incoming] { Begin(*incoming); },
                              .expired = [this, incoming] { Forget(*incoming); }});
}

void Acceptor::Begin(Incoming& incoming) {
    try {
        // Under the lock, so that the thread cannot be finished, and joined, before it has been stored.
        const std::scoped_lock lock(incomingLock_);
        incoming.thread.emplace([this, &incoming] { RunIncomingConnection(incoming); },
                                WorkerThread::Options{.stackReserve = AssociationStackReserve});
    } catch (...) {
        // Want of a thread costs this connection, not the others.
        room_.Leave(*incoming.association);
        incoming.association->Stop();
        const std::scoped_lock lock(incomingLock_);
        incoming.association = nullptr;
        throw;
    }
}

void Acceptor::Forget(Incoming& incoming) {
    SmartPtr<CAssociationSocketIn> association;
    {
        const std::scoped_lock lock(incomingLock_);
        association = std::exchange(incoming.association, nullptr);
    }
    link_->InfoMessage(InfoType::Error, association->Number(), ErrorMessage(Error::ReceiveTimeout));
}

void Acceptor::JoinFinishedThreads() {
    std::list<Incoming> finished;  // joined after the lock has been given back
    const std::scoped_lock lock(incomingLock_);
    for (auto next = incoming_.begin(); next != incoming_.end();) {
        if (const auto current = next++; !current->association) {
            finished.splice(finished.end(), incoming_, current);
        }
    }
}

void Acceptor::RunIncomingConnection(Incoming& incoming) {
    // Wherever its last reference goes, what the host left in its Tag goes back to the host's thread to be released.
    CDispPtr<DicomConnection> connection;
    const SmartPtr<CAssociationSocketIn> association = incoming.association;
    const ScopeExit finish([&] {
        room_.Leave(*association);
        LogStep(*association, "Pre close in Controlling");
        association->Stop();
        LogStep(*association, "Post close in Controlling");
        const std::scoped_lock lock(incomingLock_);
        incoming.association = nullptr;
        incoming.connection = nullptr;
        admitted_ -= std::exchange(incoming.isAdmitted, false);
    });

    try {
        LogStep(*association, "Pre-OnConnect");
        association->ReadAssociateRequest();
        room_.Leave(*association);
        Admit(incoming);
        connection = Make<DicomConnection>(link_, association);
        {
            const std::scoped_lock lock(incomingLock_);
            incoming.connection = connection.Get();
        }
        RunAssociation(*connection, *association);
        LogStep(*association, "Post-OnConnect");
    } catch (...) {
        LogStep(*association, "Exception e");
        link_->InfoMessage(InfoType::Error, association->Number(), CurrentDicomError().what());
        association->SendAbort();
    }
}

void Acceptor::Admit(Incoming& incoming) {
    constexpr std::uint32_t DefaultLimit = 100;
    const std::uint32_t limit = GetRegWord("MaxAssociations", DefaultLimit);
    {
        const std::scoped_lock lock(incomingLock_);
        incoming.isAdmitted = admitted_ < limit;
        admitted_ += incoming.isAdmitted;
    }
    if (!incoming.isAdmitted) {
        incoming.association->Refuse(refusal::TooManyAssociations);
    }
}

void Acceptor::RunAssociation(DicomConnection& connection, CAssociationSocketIn& association) {
    {
        const ScopeExit end([&] { connection.OnAssociationEnded(); });
        if (!handler_.AssociationRequest(connection, association)) {
            association.Reject();
            return;
        }
        association.Accept();
        while (const std::optional<DimseMessage> message = association.NextRequest()) {
            if (message->IsResponse()) {
                connection.DeliverResponse(*message);
            } else {
                connection.BeginRequest(*message);
                LogRequest(association, *message);
                handler_.ProcessRequest(connection, association, *message);
            }
        }
    }
    if (!GetRegFlag("DisableAssociationClosed", true)) {
        handler_.AssociationClose(connection);
    }
}

}  // namespace halvane
