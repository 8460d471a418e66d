#pragma once

#include <functional>

#include "net/association.h"

namespace halvane {

/// What the requester of a C-FIND, C-GET or C-MOVE does with what comes back. Any of them may be empty.
struct QueryHandlers {
    /// Every response, the final one included.
    std::function<void(const DimseMessage& response)> onResponse = nullptr;
    /// A C-STORE sub-operation of a C-GET. It is answered with success only once this has returned.
    std::function<void(const DimseMessage& request)> onImage = nullptr;
    /// Asked at each pending response and sub-operation; true sends a C-CANCEL.
    std::function<bool()> wantsCancel = nullptr;
};

/// Raises Error::InvalidResponseCommand unless the message is of the kind that answers the request, and for a C-STORE
/// raises unless it answers that request by its message ID, on its context. The association is then aborted, since a
/// later answer would be taken for that of a later request. A response without a status is given that of a failure.
void RequireResponse(CAssociationSocket& association, const DimseMessage& request, const DimseMessage& message);

/// Reads the answers to a request that has been sent, and returns the final response. When `onImage` raises, that image
/// is refused, and the error is raised once the retrieval has ended.
DimseMessage CollectResponses(CAssociationSocketOut& association, const DimseMessage& request,
                              const QueryHandlers& handlers);

}  // namespace halvane
