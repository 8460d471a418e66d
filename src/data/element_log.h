#pragma once

#include <cstdint>

#include "data/message.h"
#include "data/stream.h"
#include "frame/log.h"

namespace halvane {

/// The dump of the elements that pass through a stream. Whether it is wanted is settled when it is made.
class ElementLog {
public:
    ElementLog(const CAssociationBase& stream, Direction direction);

    bool IsOn() const { return on_; }

    /// One line, marked with the number of sequences around the element. A sequence has one before its items too.
    void LogPDU(const CDataElement& element, CMessage& owner, int depth, std::uint32_t length,
                bool sequenceStart = false) const;

private:
    int association_;
    Direction direction_;
    LogLevel level_;
    bool on_;
};

}  // namespace halvane
