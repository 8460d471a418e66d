#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "net/connection_results.h"
#include "net/conversation.h"
#include "net/incoming_request.h"

namespace halvane {

/// What a connection's host and its operations share: the associations, the request and the results. Any thread may
/// look; only the one that runs an operation drives the associations.
class ConnectionState final : public Conversation {
public:
    /// The owner is null for a stand-alone connection, and the association for an outgoing one.
    ConnectionState(DicomConnection& connection, SmartPtr<ProviderLink> owner, SmartPtr<CAssociationSocketIn> incoming);

    const SmartPtr<ProviderLink>& Owner() const { return owner_; }
    bool HasOwnerClosed() const { return owner_ && !owner_->IsOpen(); }

    // Associations

    SmartPtr<CAssociationSocketIn> Incoming() const override { return incoming_; }
    SmartPtr<CAssociationSocketOut> Outgoing() const override;
    /// The incoming association, or else the outgoing one; null with neither.
    SmartPtr<CAssociationSocket> MainAssociation() const;
    /// Whether images leave by the outgoing association, as those of an outgoing connection and of a C-MOVE do.
    bool SendsToDestination() const;
    /// The one by which images leave; null while it isn't open.
    SmartPtr<CAssociationSocket> SendingAssociation() const;
    /// That association's contexts, or the list from which they will be proposed.
    SmartPtr<CPresCxtList> SendingContexts();

    struct Destination {
        Peer peer;
        bool changeLossyUIDs;
        /// An N-EVENT-REPORT is answered only once the host has given a status.
        bool awaitEventStatus;
    };

    /// Releases an earlier outgoing association first.
    void OpenDestination(const Destination& destination);
    void CloseOutgoing() override;
    /// Without a release.
    void DropOutgoing();

    /// That of the last TLS peer to have shown one, as an object for the calling thread.
    CInterfacePtr<IDispatch> RemoteCertificate() const { return remoteCertificate_.Object(); }

    // The request

    void BeginRequest(const DimseMessage& request);
    void ShowMessage(const DimseMessage& message);
    IncomingRequest ShownRequest() const;
    DimseMessage Request() const override;
    SmartPtr<CMessage> Failures() const override;
    SmartPtr<CMessage> Errors() const override;
    SubOperations& Counts() override { return counts_; }

    std::string MetaSOPClass() const;
    void SetMetaSOPClass(const std::string& sopClass);

    void NoteCancelled() override;
    bool IsCancelled() const override { return isCancelled_; }
    void RequestCancel() { isCancelRequested_ = true; }
    bool TakeCancelRequest() override { return isCancelRequested_.exchange(false); }

    // The running operation

    /// Its responses are reported to the owner under `reported`, if there is one.
    void BeginOperation(std::optional<Action> reported);
    void EndRequest() override { isLastOperation_ = true; }
    /// Whether it has ended the request, or closed an outgoing connection.
    bool IsLastOperation() const { return isLastOperation_; }

    void RegisterMessageID(std::uint16_t id) override;
    void UnregisterMessageID(std::uint16_t id) override;

    // Results

    ConnectionResults& Results() { return results_; }
    void ResetReturnedDataSets() override { results_.ReplaceDataSets(); }
    void ResetReturnedImages() override { results_.ReplaceImages(); }
    void AddResponse(const SmartPtr<CMessage>& response) override;
    void AddDataSet(const SmartPtr<CMessage>& response, SmartPtr<CMessage> dataSet) override;
    void AddImage(const SmartPtr<CMessage>& response, SmartPtr<CMessage> image) override;

    /// The size of the last image saved.
    std::uint64_t BytesSaved() const { return bytesSaved_; }
    void SetBytesSaved(std::uint64_t count) { bytesSaved_ = count; }

private:
    SmartPtr<CAssociationSocketOut> ExchangeOutgoing(SmartPtr<CAssociationSocketOut> association);
    SmartPtr<CPresCxtList> ContextsToPropose() const;
    std::uint16_t ReportEvent(const DimseMessage& request, bool awaitStatus);
    void Record(const SmartPtr<CMessage>& response, const char* responseType);

    DicomConnection& connection_;
    const SmartPtr<ProviderLink> owner_;
    const SmartPtr<CAssociationSocketIn> incoming_;

    mutable CriticalSection lock_;
    SmartPtr<CAssociationSocketOut> outgoing_;
    SmartPtr<CPresCxtList> contexts_;
    IncomingRequest request_;
    std::string metaSOPClass_;

    std::optional<Action> reported_;
    std::atomic<bool> isLastOperation_ = false;
    std::atomic<bool> isCancelled_ = false;
    std::atomic<bool> isCancelRequested_ = false;
    std::atomic<std::uint64_t> bytesSaved_ = 0;
    SubOperations counts_;
    ConnectionResults results_;
    CertificateHolder remoteCertificate_;
};

}  // namespace halvane
