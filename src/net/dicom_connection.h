#pragma once

#include <functional>
#include <memory>
#include <string>

#include "frame/automation_object.h"
#include "frame/host_value.h"
#include "net/conversation.h"
#include "net/provider_link.h"

namespace halvane {

class ConnectionState;
class OperationRunner;

/// One conversation that a host drives: an outgoing association, or the requests of an incoming one. Its automation
/// members are listed by subject in connection_members.h.
class DicomConnection final : public AddressCmdTarget {
public:
    /// Outgoing and stand-alone: everything runs on the caller's thread.
    DicomConnection();
    /// Outgoing, reporting to a provider.
    explicit DicomConnection(SmartPtr<ProviderLink> owner);
    /// For an incoming association whose A-ASSOCIATE-RQ has been read.
    DicomConnection(SmartPtr<ProviderLink> owner, SmartPtr<CAssociationSocketIn> association);
    ~DicomConnection() override;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    /// The incoming association's number, or else the outgoing one's, or 0.
    int AssociationNumber() const;

    // For the thread of the incoming association

    /// Makes this the request that the connection shows: Operation, Command, Request, Root and the like. Raises
    /// Error::BadCommand for a command that is no request.
    void BeginRequest(const DimseMessage& request);

    /// Calls `announce`, which tells the host of the request without waiting, and then runs the host's operations until
    /// the request has had its final response. When the host lets go of the connection without one, that is the
    /// provider's default status; when `announce` fails or the provider closes, a failure status. The caller must hold
    /// exactly one reference on the connection: any other counts as the host's.
    void Serve(const std::function<bool()>& announce);

    /// A response that arrived between requests.
    void DeliverResponse(const DimseMessage& response);

    void OnAssociationEnded();

    /// From any thread: closes the socket of the outgoing association, so that a thread that waits there fails at once.
    void StopOutgoing();

    // For the automation members

    ConnectionState& State() { return *state_; }
    OperationRunner& Runner() { return *runner_; }

    /// With the `Tag` property as it is now.
    Action NewAction(std::string name) const { return {std::move(name), hostTag_}; }
    SendingOptions Options() const { return {{preferredPCID_, preferredTS_}, coercionSOP_}; }
    bool ChangeLossyUIDs() const { return changeLossyUIDs_; }
    bool UseTLS() const { return useTLS_; }
    const HostObject<IDispatch>& LocalCertificate() const { return localCertificate_; }

private:
    void SetChangeLossyUIDs(bool change);

    HostValue hostTag_;
    std::string preferredTS_;
    short preferredPCID_ = 0;
    std::string coercionSOP_;
    bool changeLossyUIDs_ = true;
    bool useTLS_ = false;
    HostObject<IDispatch> localCertificate_;
    const std::unique_ptr<ConnectionState> state_;
    const std::unique_ptr<OperationRunner> runner_;
};

}  // namespace halvane
