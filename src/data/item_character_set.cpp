/*
 * Moves item text from the code page into the character set of a data set about to hold the item.
 * A walk through the items and their nested sequences first gathers a converted replacement for
 * each affected value, and a second pass stores them all. Both entry points do nothing for an
 * empty character set. They have to run before the items learn their enclosing character set,
 * since an item whose CharacterSet() is already non-empty is passed over.
 */
#include "data/item_character_set.h"

#include <unordered_set>
#include <utility>

#include "data/character_set.h"
#include "data/element_header.h"
#include "data/host_text.h"
#include "platform/text.h"

namespace halvane {
namespace {

/// Converts each value before it changes any, so that a refusal leaves every item as it was.
class ItemTextConversion {
public:
    // Keeps a reference, so the string has to outlive the conversion.
    explicit ItemTextConversion(const std::string& characterSet) : characterSet_(characterSet) {}

    void AddItems(DicomDataSets& items, int depth) {
        for (const CDispPtr<DicomDataSet>& item : items.Items().Snapshot()) {
            AddItem(item->Message(), depth);
        }
    }

    // Top-level items come in at depth 1. An item that is skipped ends the walk there, so its
    // nested items are not looked at either. The set of seen items keeps one held in two places
    // from being converted twice, and ends the walk where a sequence leads back to itself.
    void AddItem(const SmartPtr<CMessage>& item, int depth) {
        if (depth >= MaxSequenceDepth || !item->CharacterSet().empty() || !seen_.insert(item.Get()).second) {
            return;
        }
        CMessage::Elements converted = CodePageTextsIn(*item, characterSet_);
        if (!converted.empty()) {
            changes_.emplace_back(item, std::move(converted));
        }
        for (const SmartPtr<CDataElement>& element : item->Snapshot()) {
            if (element->Items()) {
                AddItems(*element->Items(), depth + 1);
            }
        }
    }

    // Elements with the same tags are replaced, and the item's others stay. Nothing is encoded
    // here, as any refusal came earlier.
    void Apply() {
        for (auto& [item, elements] : changes_) {
            item->SetAttributes(std::move(elements));
        }
    }

private:
    const std::string& characterSet_;
    std::unordered_set<const CMessage*> seen_;
    std::vector<std::pair<SmartPtr<CMessage>, CMessage::Elements>> changes_;
};

}  // namespace

std::vector<CodePageText> CodePageTexts(const CMessage& message) {
    std::vector<CodePageText> texts;
    for (SmartPtr<CDataElement>& element : message.Snapshot()) {
        if (UsesSpecificCharacterSet(element->GetVR()) && !IsAscii(element->GetString())) {
            // The text has to be taken before the element is moved from on the next line.
            std::wstring text = Widen(element->GetString());
            texts.push_back({std::move(element), std::move(text)});
        }
    }
    return texts;
}

// A character that cannot be encoded raises from within the loop, so the caller gets either every
// value or none.
CMessage::Elements CodePageTextsIn(const CMessage& message, std::string_view characterSet) {
    CMessage::Elements converted;
    for (const CodePageText& value : CodePageTexts(message)) {
        const VR vr = value.element->GetVR();
        converted.push_back(
            Make<CDataElement>(value.element->GetTag(), vr, HostTextToValue(value.text, vr, characterSet)));
    }
    return converted;
}

void ConvertItemText(DicomDataSets& items, const std::string& characterSet) {
    if (characterSet.empty()) {
        return;
    }
    ItemTextConversion conversion(characterSet);
    conversion.AddItems(items, 1);
    conversion.Apply();
}

void ConvertItemText(const SmartPtr<CMessage>& item, const std::string& characterSet) {
    if (characterSet.empty()) {
        return;
    }
    ItemTextConversion conversion(characterSet);
    conversion.AddItem(item, 1);
    conversion.Apply();
}

}  // namespace halvane
