#pragma once

#include <cstdint>

#include "image/dicom_images.h"

namespace halvane {

/// Makes the module the destination of one C-MOVE: while this exists, the port listens and the images that the request
/// causes are collected. Any number may exist at once, also for one port. No host thread is needed to receive.
class PendingMove {
public:
    PendingMove(std::uint16_t port, std::uint16_t messageId);
    ~PendingMove();
    PendingMove(const PendingMove&) = delete;
    PendingMove& operator=(const PendingMove&) = delete;

    /// False when something else holds the port.
    bool IsListening() const { return listening_; }
    std::uint16_t MessageID() const { return messageId_; }
    const CDispPtr<DicomImages>& Images() const { return images_; }

private:
    std::uint16_t port_;
    std::uint16_t messageId_;
    CDispPtr<DicomImages> images_ = Make<DicomImages>();
    bool listening_ = false;
};

/// For the module's shutdown, when no move is pending: ends the associations that peers have left open, and waits for
/// their threads.
void CloseMoveDestination();

}  // namespace halvane
