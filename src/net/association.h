#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/message_writer.h"
#include "net/certificate_holder.h"
#include "net/dimse.h"
#include "net/pdu.h"
#include "net/pdv_stream.h"
#include "net/socket.h"
#include "platform/monitor.h"
#include "platform/variant.h"

namespace halvane {

struct AssociationAddresses {
    /// Without surrounding blanks.
    std::string callingAE;
    std::string calledAE;
    /// The peer's address; a requester's node until it has connected.
    std::string remote;
    std::string local;
    std::uint16_t localPort = 0;
};

/// DIMSE messages over a socket, in either role. One thread drives it at a time; the members under "From any thread"
/// are safe meanwhile. It is shared, so that a connection which outlives the association finds it ended, not gone.
class CAssociationSocket : public CReferenceCount {
public:
    // For the thread that drives it

    /// On `message.contextId`, with the data set in that context's transfer syntax. A failure that leaves a message
    /// half sent aborts the association; one before the first byte leaves it usable. A C-STORE request names the
    /// instance that is sent, which lossy compression may have given a new UID.
    void Send(const DimseMessage& message);

    /// Chooses the context for an abstract syntax, and sends the request on it. A C-STORE request's context is chosen
    /// with ChooseStoreContext.
    void SendRequest(DimseMessage& request, std::string_view abstractSyntax, const ContextPreference& preference = {});

    /// Chooses among accepted contexts, given best first, the one for a C-STORE request, and puts the request's data
    /// set into that context's transfer syntax, in which Send takes it as it is. They are tried in turn: those that the
    /// preference hints at, those in the data set's own syntax, those that take it unconverted, and then the rest, of
    /// which one that would lose samples only when no other can take it. When none can, raises what the first raised,
    /// or that the data set's own syntax cannot be decoded.
    void ChooseStoreContext(DimseMessage& request, std::vector<CPresCxt> contexts,
                            const ContextPreference& preference = {}) const;

    /// The next message, whose data set has the command set as its Command(). Any failure ends the association.
    DimseMessage Receive();

    /// Whether a message has begun to arrive. An abort or a closed socket that waits instead ends the association,
    /// and is what the next Send or Receive raises.
    bool IsMessageWaiting();

    /// Whether a wait for the next message is limited by the setting "Timeout".
    void SetReceiveTimeout(bool limited);

    /// Raises what the next Send would raise for the association's own state: what ended it, or a requested abort.
    void RequireOpen();

    /// Sends an A-ABORT, unless the association has ended, and closes the socket. Raises nothing.
    void SendAbort();

    // From any thread

    /// The number in log lines.
    int Number() const;
    AssociationAddresses Addresses() const;
    SmartPtr<CPresCxtList> Contexts() const;
    std::uint64_t BytesReceived() const;
    std::uint64_t BytesSent() const;
    /// Released, aborted or broken.
    bool HasEnded() const;

    /// The driving thread sends this abort at its next chance, and raises Error::AssociationAborted.
    void RequestAbort(AbortPDU abort);
    bool IsAbortRequested() const;
    /// Closes the socket, so that the driving thread fails at once.
    void Stop();

    void SetQuality(const std::string& transferSyntax, const Variant& quality);
    void SetChangeLossyUIDs(bool change);

protected:
    CAssociationSocket() = default;

    PduChannel& Channel() { return stream_.Channel(); }
    /// Send holds it. Where a second thread may send, so must whoever reads.
    CriticalSection& StreamLock() { return streamLock_; }
    /// Between messages: waits without limit until something arrives.
    void AwaitInput();
    PduType NextPduType();
    void SetAddresses(AssociationAddresses addresses);
    void SetContexts(SmartPtr<CPresCxtList> contexts);
    /// The longest P-DATA-TF that this side asks for.
    std::uint32_t MaximumLength() const { return stream_.MaximumLength(); }
    void SetPeerMaximumLength(std::uint32_t length) { stream_.SetPeerMaximumLength(length); }

private:
    WriteOptions OptionsFor(std::string transferSyntax, bool writeIdentity) const;
    void WriteDataSet(CMessage& dataSet, const WriteOptions& options);
    DimseMessage ReadDimseMessage();
    void ReadPart(CMessage& part, const std::string& transferSyntax);

    CriticalSection streamLock_;
    PdvStream stream_;
    bool waitIsLimited_ = true;

    mutable CriticalSection lock_;
    AssociationAddresses addresses_;
    SmartPtr<CPresCxtList> contexts_ = Make<CPresCxtList>();
    std::map<std::string, Variant> qualities_;
    std::optional<bool> changeLossyUIDs_;
};

/// Where a requester connects to.
struct Peer {
    std::string node;
    long port = 0;
    std::string callingAE;
    std::string calledAE;
    bool useTLS = false;
    /// Shown to a TLS server that asks for one. It is the context, taken from the host's certificate object on the
    /// host's thread, since the association may run on another.
    CertificateContext localCertificate;
};

/// The requester's side.
class CAssociationSocketOut final : public CAssociationSocket {
public:
    /// Asks a script's consent to use the network.
    CAssociationSocketOut();
    ~CAssociationSocketOut() override;

    /// Connects, proposes the contexts and leaves the accepted ones in the list. Raises unless the peer accepts.
    /// A TLS server's certificate is kept as soon as it is trusted.
    void Open(const Peer& peer, const SmartPtr<CPresCxtList>& contexts, CertificateHolder* remoteCertificate = nullptr);

    /// Gives the status with which an N-EVENT-REPORT is answered. Without a handler that is success.
    using EventReportHandler = std::function<std::uint16_t(const DimseMessage& request)>;
    void SetEventReportHandler(EventReportHandler handler);

    /// Receive, answering on the way any N-EVENT-REPORT request that comes first.
    DimseMessage ReceiveReply();
    /// Answers an N-EVENT-REPORT request that is waiting, if one is.
    void AnswerWaitingEventReport();

    /// Raises nothing. An association that is destroyed without it just closes its socket.
    void ReleaseAssociation();

private:
    void Connect(const Peer& peer);
    void ReadAnswer(CPresCxtList& contexts);
    void ExchangeRelease();
    void ReplyEventReport(const DimseMessage& request);

    EventReportHandler eventReportHandler_;
};

/// The provider's side.
class CAssociationSocketIn final : public CAssociationSocket {
public:
    /// The connection has just been accepted.
    explicit CAssociationSocketIn(std::unique_ptr<CSyncSocket> socket);

    /// Reads the A-ASSOCIATE-RQ, after which Addresses and Contexts tell what it asks for. A request that lacks what
    /// every association needs is rejected, and raises Error::AssociationRejected.
    void ReadAssociateRequest();
    void Accept();
    void Reject(RejectPDU rejection = {});
    /// Reject, and raise Error::AssociationRejected with the reason.
    [[noreturn]] void Refuse(RejectPDU rejection);

    /// When the request has to have come: the setting "Timeout" after the connection.
    std::chrono::steady_clock::time_point RequestDeadline() const { return requestDeadline_; }
    /// From any thread, once the request deadline has passed: closes, with no A-ABORT (PS3.8 9.2, action AA-2).
    void Expire();

    /// For watching the connection before it has a thread of its own.
    CSyncSocket& Socket() { return Channel().Socket(); }

    /// That of a TLS client which has had to show one, once its request has been read.
    CertificateContext PeerCertificate() { return Channel().Socket().PeerCertificate(); }

    /// Waits without limit for the next message. None when the peer has asked for a release, which has been granted.
    std::optional<DimseMessage> NextRequest();

    /// For the host's thread: sends an N-EVENT-REPORT request and returns the response, whatever the association's own
    /// thread is waiting for. Requests that arrive meanwhile are kept for NextRequest.
    DimseMessage ExchangeEventReport(DimseMessage& request, std::string_view abstractSyntax,
                                     const ContextPreference& preference);

private:
    /// Reads a message into `arrived_`, or grants a release.
    void ReadArrival(bool waitIsLimited);
    void GrantRelease();
    DimseMessage AwaitEventResponse();
    std::optional<DimseMessage> TakeEventResponse();

    Monitor turn_;
    /// Read and not yet taken; none stands for the release.
    std::deque<std::optional<DimseMessage>> arrived_;
    /// NextRequest is at the socket.
    bool isReading_ = false;
    /// ExchangeEventReport is running. It does the reading once NextRequest has left the socket.
    bool isReporting_ = false;

    void Negotiate();

    const std::chrono::steady_clock::time_point requestDeadline_;
    /// The request's titles as they came, which the answer repeats.
    std::string calledAE_;
    std::string callingAE_;
};

}  // namespace halvane
