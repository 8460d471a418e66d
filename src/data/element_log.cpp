/*
 * Logs the elements of a stream, one line each, unless the level for its direction is off or the
 * stream only counts. The constructor settles this once, so LogPDU builds no text when the dump is
 * off.
 */
#include "data/element_log.h"

#include <algorithm>

#include "data/element_value.h"

namespace halvane {

// `on_` is computed from `level_`, which must stay declared before it in the class.
ElementLog::ElementLog(const CAssociationBase& stream, Direction direction)
    : association_(stream.Number()),
      direction_(direction),
      level_(direction == Direction::In ? LogLevel::ElementsIn : LogLevel::ElementsOut),
      on_(IsLogged(level_) && !stream.CountsOnly()) {}

void ElementLog::LogPDU(const CDataElement& element, CMessage& owner, int depth, std::uint32_t length,
                        bool sequenceStart) const {
    constexpr int MaxDepthMarks = 32;
    if (on_) {
        // An element at depth 40 gets 32 marks.
        const std::string marks(std::min(depth, MaxDepthMarks), '>');
        LogAssocText(association_, direction_, level_, marks + ' ' + DumpLine(element, owner, length, sequenceStart));
    }
}

}  // namespace halvane
