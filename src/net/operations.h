#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/part10.h"
#include "net/conversation.h"

// The bodies of a connection's network operations. Each raises when it fails; a failure status from the peer is a
// result, not an error.

namespace halvane {

/// Raises Error::NoAssociationOpen.
SmartPtr<CAssociationSocketOut> RequireOutgoing(const Conversation& conversation);

/// Gives one data set to send, or as much of it as is asked for. It is called just before, so that a long list of files
/// is never in memory at once.
using ImageSource = std::function<SmartPtr<CMessage>(ReadExtent)>;

/// C-STORE: to the outgoing association's peer, or as the sub-operations of the C-GET or C-MOVE being served. The
/// modifier's elements, if there is one, are put into each image first. Once the association by which a retrieval's
/// images leave has ended, the rest are counted with CountUnsentImages, and its failure is then raised.
void HandleImages(Conversation& conversation, std::span<const ImageSource> images, const CMessage* modifier,
                  const SendingOptions& options);

/// For a C-GET or C-MOVE being served: counts each image of a batch that cannot be sent as a failed sub-operation, with
/// its instance in the Failed SOP Instance UID List. It reads of each only what comes before its pixels. Does nothing
/// for any other request.
void CountUnsentImages(Conversation& conversation, std::span<const ImageSource> images, const CMessage* modifier);

void DoVerify(Conversation& conversation, const SendingOptions& options);

struct QueryRetrieve {
    /// The request: C-FIND, C-GET or C-MOVE.
    CommandField field;
    std::string root;
    SmartPtr<CMessage> identifier;
    std::string moveDestination = {};
};

void DoQueryRetrieve(Conversation& conversation, const QueryRetrieve& query, const SendingOptions& options);

/// Answers the incoming request with a status.
void DoSendStatus(Conversation& conversation, std::uint16_t status);
/// Answers it with one response for each data set.
void DoSendData(Conversation& conversation, std::span<const SmartPtr<CMessage>> dataSets, std::uint16_t status);

void DoReadURL(Conversation& conversation, std::span<const std::wstring> urls);

}  // namespace halvane
