/*
 * Keeps two records of connections under one lock: those alive, and those whose requests are
 * running, by message id. Both hold plain pointers, so a connection must be removed before its
 * memory goes. Lookups hand out counted references, which they take while the lock is held.
 */
#include "net/connection_registry.h"

#include <map>

#include "net/dicom_connection.h"
#include "platform/critical_section.h"

namespace halvane {
namespace {

CriticalSection connectionListLock;
std::vector<DicomConnection*> liveConnections;
std::map<std::uint16_t, DicomConnection*> requesters;

/// Null for a connection that has begun to die.
CDispPtr<DicomConnection> TryHold(DicomConnection& connection) {
    return connection.TryAddRef() ? CDispPtr<DicomConnection>::Adopt(&connection) : nullptr;
}

}  // namespace

void AddLiveConnection(DicomConnection& connection) {
    const std::scoped_lock lock(connectionListLock);
    liveConnections.push_back(&connection);
}

void RemoveLiveConnection(DicomConnection& connection) {
    const std::scoped_lock lock(connectionListLock);
    std::erase(liveConnections, &connection);
}

std::vector<CDispPtr<DicomConnection>> LiveConnectionList() {
    // Declared before the lock and so destroyed after it: if an exception cuts the loop short, the
    // references are released outside the lock.
    std::vector<CDispPtr<DicomConnection>> connections;
    const std::scoped_lock lock(connectionListLock);
    for (DicomConnection* live : liveConnections) {
        if (CDispPtr<DicomConnection> connection = TryHold(*live)) {
            connections.push_back(std::move(connection));
        }
    }
    return connections;
}

void AddRunningRequest(std::uint16_t messageId, DicomConnection& connection) {
    const std::scoped_lock lock(connectionListLock);
    // An id that is registered again points to the newer connection.
    requesters[messageId] = &connection;
}

void RemoveRunningRequest(std::uint16_t messageId) {
    const std::scoped_lock lock(connectionListLock);
    requesters.erase(messageId);
}

CDispPtr<DicomConnection> FindRequester(std::uint16_t messageId) {
    const std::scoped_lock lock(connectionListLock);
    const auto found = requesters.find(messageId);
    // Null also when the id is known but its connection has begun to die.
    return found == requesters.end() ? nullptr : TryHold(*found->second);
}

}  // namespace halvane
