#pragma once

#include <cstdint>

#include "net/conversation.h"

// What the operations that serve an incoming request have in common.

namespace halvane {

bool IsServingMove(const Conversation& conversation);
/// A C-GET or a C-MOVE, whose images are its sub-operations.
bool IsServingRetrieval(const Conversation& conversation);

/// Tells the host of the peer's C-CANCEL and sends the final response. The caller then calls FinishRequest.
void AnswerCancel(Conversation& conversation);

/// Ends the request, and with it the association to the destination of a C-MOVE.
void FinishRequest(Conversation& conversation);

}  // namespace halvane
