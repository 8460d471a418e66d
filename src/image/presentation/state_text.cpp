#include "image/presentation/state_text.h"

#include <algorithm>

#include "data/character_set.h"

namespace halvane {
namespace {

constexpr std::string_view Utf8Term = "ISO_IR 192";

void ConvertToUtf8(CMessage& state) {
    const std::string characterSet = state.GetString(tag::SpecificCharacterSet);
    for (const SmartPtr<CDataElement>& element : state.Snapshot()) {
        if (const VR vr = element->GetVR(); UsesSpecificCharacterSet(vr) && !element->IsEmpty()) {
            const std::wstring text = CUnicode::DecodeValue(element->GetString(), vr, characterSet);
            state.SetAttribute(
                Make<CDataElement>(element->GetTag(), vr, CUnicode::EncodeValue(text, vr, Utf8Term).value()));
        }
    }
    state.AddString(tag::SpecificCharacterSet, Utf8Term);
}

}  // namespace

void StoreTexts(CMessage& state, std::span<const PendingText> texts) {
    const auto encode = [&](const PendingText& pending) {
        return CUnicode::EncodeValue(pending.text, VR::LT, state.GetString(tag::SpecificCharacterSet));
    };
    if (!std::ranges::all_of(texts, &std::optional<std::string>::has_value, encode)) {
        ConvertToUtf8(state);
    }
    for (const PendingText& pending : texts) {
        pending.item->AddString(pending.tag, encode(pending).value());
    }
}

std::wstring LoadText(const CMessage& state, const CMessage& item, Tag tag) {
    using namespace std::string_view_literals;
    const SmartPtr<CDataElement> element = item.GetAttribute(tag);
    const std::string_view bytes(reinterpret_cast<const char*>(element->GetData().data()), element->GetData().size());
    const CMessage& declaring = item.Has(tag::SpecificCharacterSet) ? item : state;
    return CUnicode::DecodeValue(bytes.substr(0, bytes.find_last_not_of("\0 "sv) + 1), VR::LT,
                                 declaring.GetString(tag::SpecificCharacterSet));
}

}  // namespace halvane
