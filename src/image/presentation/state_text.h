#pragma once

#include <span>
#include <string>

#include "data/message.h"

namespace halvane {

/// A text that is put into its item once the character set of the whole state is settled.
struct PendingText {
    SmartPtr<CMessage> item;
    Tag tag;
    std::wstring text;
};

/// Encodes the texts in the state's character set. When that lacks one of their characters, the state's own elements
/// are first converted to UTF-8.
void StoreTexts(CMessage& state, std::span<const PendingText> texts);

/// A text of one of the state's items, with its leading blanks and line ends.
std::wstring LoadText(const CMessage& state, const CMessage& item, Tag tag);

}  // namespace halvane
