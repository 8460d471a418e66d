#include "net/query_text.h"

#include <algorithm>
#include <vector>

#include "data/character_set.h"
#include "data/element_header.h"
#include "data/host_text.h"
#include "data/item_character_set.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr std::string_view Latin1 = "ISO_IR 100";
constexpr std::string_view Utf8 = "ISO_IR 192";

template <class Visit>
void VisitItems(const CMessage& message, int depth, Visit visit) {
    if (depth >= MaxSequenceDepth) {
        return;
    }
    for (const SmartPtr<CDataElement>& element : message.Snapshot()) {
        if (element->Items()) {
            visit(*element, element->Items()->Items().Snapshot());
        }
    }
}

/// The identifier's keys in the code page, and its items', but for those of items with a set of their own.
void CollectKeys(const CMessage& message, int depth, std::vector<std::wstring>& keys) {
    if (depth > 0 && message.Has(tag::SpecificCharacterSet)) {
        return;
    }
    for (CodePageText& value : CodePageTexts(message)) {
        keys.push_back(std::move(value.text));
    }
    VisitItems(message, depth, [&](const CDataElement&, const std::vector<CDispPtr<DicomDataSet>>& items) {
        for (const CDispPtr<DicomDataSet>& item : items) {
            CollectKeys(*item->Message(), depth + 1, keys);
        }
    });
}

/// A copy with those keys in `characterSet`, which shares everything else.
SmartPtr<CMessage> Converted(const CMessage& message, std::string_view characterSet, int depth) {
    SmartPtr<CMessage> copy = message.CopyWithoutPixelData();
    if (depth > 0 && message.Has(tag::SpecificCharacterSet)) {
        return copy;
    }
    CMessage::Elements converted = CodePageTextsIn(message, characterSet);
    VisitItems(message, depth, [&](const CDataElement& sequence, const std::vector<CDispPtr<DicomDataSet>>& items) {
        auto copies = Make<DicomDataSets>();
        for (const CDispPtr<DicomDataSet>& item : items) {
            copies->AddMessage(Converted(*item->Message(), characterSet, depth + 1));
        }
        converted.push_back(Make<CDataElement>(sequence.GetTag(), std::move(copies)));
    });
    copy->SetAttributes(std::move(converted));
    return copy;
}

}  // namespace

std::string_view CharacterSetForKeys(std::span<const std::wstring> keys) {
    if (std::ranges::all_of(keys, [](const std::wstring& key) { return IsAscii(key); })) {
        return {};
    }
    const bool latin1HoldsAll = std::ranges::all_of(
        keys, [](const std::wstring& key) { return CUnicode::EncodeValue(key, VR::LO, Latin1).has_value(); });
    return latin1HoldsAll ? Latin1 : Utf8;
}

void CheckKey(std::wstring_view key) {
    const std::wstring keys[] = {std::wstring(key)};
    HostTextToValue(key, VR::LO, CharacterSetForKeys(keys));
}

SmartPtr<CMessage> WithNamedCharacterSet(SmartPtr<CMessage> identifier) {
    if (!identifier || !identifier->CharacterSet().empty()) {
        return identifier;
    }
    std::vector<std::wstring> keys;
    CollectKeys(*identifier, 0, keys);
    const std::string_view characterSet = CharacterSetForKeys(keys);
    if (characterSet.empty()) {
        return identifier;
    }
    SmartPtr<CMessage> copy = Converted(*identifier, characterSet, 0);
    copy->AddString(tag::SpecificCharacterSet, characterSet);
    return copy;
}

}  // namespace halvane
