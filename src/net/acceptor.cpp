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

/// An open port with the thread that accepts its connections. Windows binds a port again only once every connection
/// that a listener with SO_EXCLUSIVEADDRUSE accepted on it has gone, so a port that is closed while associations that
/// came through it go on keeps its socket, and turns away what comes, until the last of them has ended. Meanwhile it
/// may be opened again.
class Acceptor::ListeningPort {
public:
    ListeningPort(Acceptor& owner, PortKey key, Listener::SocketMaker makeSocket)
        : makeSocket_(std::move(makeSocket)),
          listener_(Listener::Open(key.first, key.second, [this](SOCKET handle) { return Take(handle); })) {
        if (listener_) {
            thread_.emplace([this, &owner] { AcceptConnections(owner); });
        }
    }
    ~ListeningPort() { Shut(); }

    bool IsListening() const { return listener_ != nullptr; }

    /// False when it takes associations already, or has closed for good.
    bool Reopen(Listener::SocketMaker makeSocket) {
        const std::scoped_lock lock(lock_);
        if (isTaking_ || users_ == 0) {
            return false;
        }
        isTaking_ = true;
        makeSocket_ = std::move(makeSocket);
        return true;
    }

    /// Takes no more associations. True when none goes on, and so the port has closed for good.
    bool Close() {
        const std::scoped_lock lock(lock_);
        isTaking_ = false;
        return CloseIfUnused();
    }

    bool HasClosed() const {
        const std::scoped_lock lock(lock_);
        return !isTaking_ && users_ == 0;
    }

    /// Once for each association that came through the port, when it has ended.
    void Leave() {
        const std::scoped_lock lock(lock_);
        --users_;
        CloseIfUnused();
    }

    /// Closes for good, whatever goes on, and waits until nothing more is accepted.
    void Shut() {
        {
            const std::scoped_lock lock(lock_);
            isTaking_ = false;
        }
        if (listener_) {
            listener_->Close();
            thread_->Join();
        }
    }

private:
    /// On the port's thread.
    std::unique_ptr<CSyncSocket> Take(SOCKET handle) {
        const std::scoped_lock lock(lock_);
        if (!isTaking_) {
            return nullptr;
        }
        std::unique_ptr<CSyncSocket> socket = makeSocket_ ? makeSocket_(handle) : std::make_unique<CSyncSocket>(handle);
        ++users_;
        return socket;
    }

    bool CloseIfUnused() {
        const bool isUnused = !isTaking_ && users_ == 0;
        if (isUnused) {
            listener_->Close();
        }
        return isUnused;
    }

    void AcceptConnections(Acceptor& owner) {
        for (;;) {
            try {
                std::unique_ptr<CSyncSocket> socket = listener_->Accept();
                if (!socket) {
                    return;
                }
                owner.OnAccept(std::move(socket), *this);
            } catch (...) {
                // Want of memory or of a thread costs this connection, not the port.
                LogWrite(NoAssociation, LogLevel::Errors, CurrentDicomError().what());
            }
        }
    }

    mutable CriticalSection lock_;
    Listener::SocketMaker makeSocket_;
    bool isTaking_ = true;
    /// The associations that came through the port and have not yet ended.
    std::size_t users_ = 0;
    const std::unique_ptr<Listener> listener_;
    std::optional<WorkerThread> thread_;
};

Acceptor::Acceptor(RequestHandler& handler, SmartPtr<ProviderLink> link) : handler_(handler), link_(std::move(link)) {}

Acceptor::~Acceptor() {
    {
        // Shut, not destroyed: the associations that came through them leave them as they end.
        const std::scoped_lock lock(portsLock_);
        for (const auto& [key, port] : ports_) {
            port->Shut();
        }
    }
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
        ForgetClosedPorts();
        if (const auto found = ports_.find(*key); found != ports_.end() && found->second->Close()) {
            ports_.erase(found);
        }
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
    ForgetClosedPorts();
    if (const auto found = ports_.find(key); found != ports_.end()) {
        if (found->second->Reopen(makeSocket)) {
            return true;
        }
        // Its last association may have ended just now. Otherwise it is open already.
        if (!found->second->HasClosed()) {
            return false;
        }
        ports_.erase(found);
    }
    auto port = std::make_unique<ListeningPort>(*this, key, makeSocket);
    if (!port->IsListening()) {
        return false;
    }
    room_.Open();
    ports_.emplace(key, std::move(port));
    return true;
}

void Acceptor::ForgetClosedPorts() {
    std::erase_if(ports_, [](const auto& entry) { return entry.second->HasClosed(); });
}

void Acceptor::OnAccept(std::unique_ptr<CSyncSocket> socket, ListeningPort& port) {
    Incoming* incoming = nullptr;
    try {
        LogWrite(NoAssociation, LogLevel::Details, "New TCP Connection received");
        JoinFinishedThreads();

        const SmartPtr<CAssociationSocketIn> association = Make<CAssociationSocketIn>(std::move(socket));
        {
            const std::scoped_lock lock(incomingLock_);
            incoming = &incoming_.emplace_back(association, &port);
        }
        room_.Enter(association, {.arrived = [this, incoming] { Begin(*incoming); },
                                  .expired = [this, incoming] { Forget(*incoming); }});
    } catch (...) {
        const std::scoped_lock lock(incomingLock_);
        if (incoming) {
            Discharge(*incoming);
        } else {
            port.Leave();
        }
        throw;
    }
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
        Discharge(incoming);
        throw;
    }
}

void Acceptor::Forget(Incoming& incoming) {
    SmartPtr<CAssociationSocketIn> association;
    {
        const std::scoped_lock lock(incomingLock_);
        association = Discharge(incoming);
    }
    link_->InfoMessage(InfoType::Error, association->Number(), ErrorMessage(Error::ReceiveTimeout));
}

SmartPtr<CAssociationSocketIn> Acceptor::Discharge(Incoming& incoming) {
    SmartPtr<CAssociationSocketIn> association = std::exchange(incoming.association, nullptr);
    if (association) {
        incoming.port->Leave();
    }
    return association;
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
        Discharge(incoming);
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
