#pragma once

#include <atomic>
#include <string>

#include "net/acceptor.h"
#include "net/host_link.h"

namespace halvane {

/// The part that makes an automation object a service class provider: it listens, and passes each request to the host
/// as an event on the thread that made it. Its owner declares it after everything that those events use.
class CSCPObject final : private RequestHandler {
public:
    explicit CSCPObject(const ProviderOwner& owner);
    /// Closes the ports, ends the incoming associations and waits for their threads.
    ~CSCPObject();

    /// An empty address stands for every local one.
    bool Listen(long port, const std::string& address = {}) { return acceptor_.Listen(port, address); }
    /// With TLS, on every local address. Raises, and opens nothing, unless the certificate can serve.
    bool ListenSecure(long port, IDispatch* certificate, bool needClientCertificate);
    void StopListening(long port, const std::string& address = {}) { acceptor_.StopListening(port, address); }

    /// What a request is answered with unless the host gives another status.
    long DefaultStatus() const { return link_->DefaultStatus(); }
    void SetDefaultStatus(long status) { link_->SetDefaultStatus(status); }

    /// Whether the host answers a C-STORE through its connection, at a time of its choosing.
    bool AsyncReceive() const { return asyncReceive_; }
    void SetAsyncReceive(bool async) { asyncReceive_ = async; }

    /// An outgoing connection whose events the owner fires.
    CDispPtr<DicomConnection> NewConnection() const { return Make<DicomConnection>(link_); }

    /// From any thread: has a task run on the owner's thread, unless the owner goes first.
    void Post(CMessageWindow::Task task) { link_->Post(std::move(task)); }

private:
    bool AssociationRequest(DicomConnection& connection, CAssociationSocketIn& association) override;
    void ProcessRequest(DicomConnection& connection, CAssociationSocketIn& association,
                        const DimseMessage& request) override;
    void AssociationClose(DicomConnection& connection) override;

    void Dispatch(DicomConnection& connection, CAssociationSocketIn& association, const DimseMessage& request);
    void Store(DicomConnection& connection, CAssociationSocketIn& association, const DimseMessage& request);

    const SmartPtr<HostLink> link_;
    std::atomic<bool> asyncReceive_ = false;
    Acceptor acceptor_;
};

}  // namespace halvane
