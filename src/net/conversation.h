#pragma once

#include <atomic>
#include <string>

#include "net/association.h"

namespace halvane {

/// The counts of a C-GET or C-MOVE that is being served. The host may read and set them at any time.
struct SubOperations {
    std::atomic<long> remaining = 0;
    std::atomic<long> completed = 0;
    std::atomic<long> failed = 0;
    std::atomic<long> warning = 0;
};

/// The host's sending options, as they were when it started the operation.
struct SendingOptions {
    ContextPreference preference;
    /// The SOP class for an image whose own the peer doesn't take; empty for none.
    std::string coercionSOP;
};

/// What an operation needs of the connection that runs it. Everything is called on the thread that serves it.
class Conversation {
public:
    /// Null for an outgoing connection.
    virtual SmartPtr<CAssociationSocketIn> Incoming() const = 0;
    /// The incoming request that is being served.
    virtual DimseMessage Request() const = 0;

    /// Null while none is open.
    virtual SmartPtr<CAssociationSocketOut> Outgoing() const = 0;
    /// Releases the outgoing association, if there is one.
    virtual void CloseOutgoing() = 0;

    /// The request has had its final response.
    virtual void EndRequest() = 0;
    /// The peer has cancelled the request: the host is told.
    virtual void NoteCancelled() = 0;
    virtual bool IsCancelled() const = 0;
    /// Whether the host has asked to cancel the operation; asking clears it.
    virtual bool TakeCancelRequest() = 0;

    virtual SubOperations& Counts() = 0;
    virtual SmartPtr<CMessage> Failures() const = 0;
    virtual SmartPtr<CMessage> Errors() const = 0;

    // Results. Each Add records a response and tells the host.
    virtual void ResetReturnedDataSets() = 0;
    virtual void ResetReturnedImages() = 0;
    virtual void AddResponse(const SmartPtr<CMessage>& response) = 0;
    virtual void AddDataSet(const SmartPtr<CMessage>& response, SmartPtr<CMessage> dataSet) = 0;
    virtual void AddImage(const SmartPtr<CMessage>& response, SmartPtr<CMessage> image) = 0;

    /// While a C-MOVE of this id runs, images that it causes can be traced to this connection.
    virtual void RegisterMessageID(std::uint16_t id) = 0;
    virtual void UnregisterMessageID(std::uint16_t id) = 0;

protected:
    ~Conversation() = default;
};

}  // namespace halvane
