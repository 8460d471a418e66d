#pragma once

#include <cstdint>
#include <vector>

#include "platform/smart_ptr.h"

// The module's connections, known without keeping them alive. Any thread may call.

namespace halvane {

class DicomConnection;

void AddLiveConnection(DicomConnection& connection);
void RemoveLiveConnection(DicomConnection& connection);
/// The oldest first.
std::vector<CDispPtr<DicomConnection>> LiveConnectionList();

// The requests that connections have sent and are still collecting the answers to, by message id.
void AddRunningRequest(std::uint16_t messageId, DicomConnection& connection);
void RemoveRunningRequest(std::uint16_t messageId);
/// Null for an id that is not in use.
CDispPtr<DicomConnection> FindRequester(std::uint16_t messageId);

}  // namespace halvane
