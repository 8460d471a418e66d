#include "image/presentation/private_label_block.h"

#include <algorithm>
#include <utility>

namespace halvane {
namespace {

constexpr std::string_view CreatorName = "Halvane Additional Label Attributes";

namespace element {
constexpr std::uint16_t Group = 0x6E15;
constexpr Tag Creator{Group, 0x007A};
constexpr Tag FontName{Group, 0x7A00};
constexpr Tag FontSize{Group, 0x7A01};
constexpr Tag RotateTextWithImage{Group, 0x7A02};
constexpr Tag AutoSize{Group, 0x7A03};
constexpr Tag ShowTextBox{Group, 0x7A04};
constexpr Tag ScaleFontSize{Group, 0x7A05};
constexpr Tag ScaleWithCell{Group, 0x7A06};
constexpr Tag DisplayAreaSizeX{Group, 0x7A07};
constexpr Tag DisplayAreaSizeY{Group, 0x7A08};
constexpr Tag Type{Group, 0x7A09};
constexpr Tag Left{Group, 0x7A0A};
constexpr Tag Top{Group, 0x7A0B};
constexpr Tag Width{Group, 0x7A0C};
constexpr Tag Height{Group, 0x7A0D};
constexpr Tag Alignment{Group, 0x7A0F};
constexpr Tag LineStyle{Group, 0x7A10};
constexpr Tag LineWidth{Group, 0x7A11};
constexpr Tag HostTag{Group, 0x7A14};
}  // namespace element

template <class T>
struct PrivateField {
    Tag tag;
    T Label::*member;
};

constexpr PrivateField<bool> TextFlags[] = {
    {element::RotateTextWithImage, &Label::rotateTextWithImage},
    {element::AutoSize, &Label::autoSize},
    {element::ShowTextBox, &Label::showTextBox},
    {element::ScaleFontSize, &Label::scaleFontSize},
};

constexpr PrivateField<float> Geometry[] = {
    {element::Left, &Label::left},
    {element::Top, &Label::top},
    {element::Width, &Label::width},
    {element::Height, &Label::height},
};

// The numbers are signed, though their VR is US.

void WriteNumber(CMessage& item, Tag tag, int value) {
    item.AddUS(tag, static_cast<std::uint16_t>(value));
}

template <class T>
void ReadNumber(const CMessage& item, Tag tag, T& value) {
    if (item.Has(tag)) {
        value = static_cast<T>(static_cast<short>(item.GetUS(tag)));
    }
}

void WriteFont(IFont& font, double scale, const SmartPtr<CMessage>& item, std::vector<PendingText>& texts) {
    Bstr name;
    Check(font.get_Name(name.Receive()));
    texts.push_back({item, element::FontName, std::wstring(name.View())});

    CY size{};
    Check(font.get_Size(&size));
    const int points = Truncate(static_cast<double>(size.int64) / FontUnitsPerPoint);
    WriteNumber(*item, element::FontSize, std::max(Truncate(points * scale), 1));
}

/// What the font refuses, it goes without.
void ReadFont(IFont& font, const CMessage& item, const CMessage& source) {
    if (item.Has(element::FontName)) {
        font.put_Name(Bstr(LoadText(source, item, element::FontName)).Get());
    }
    int points = 0;
    ReadNumber(item, element::FontSize, points);
    if (points > 0) {
        font.put_Size(CY{.int64 = points * FontUnitsPerPoint});
    }
}

/// A shape too large for the elements stays a poly-line.
void WriteShape(const Label& label, CMessage& item) {
    const auto fits = [&](const PrivateField<float>& field) {
        return std::in_range<short>(Truncate(label.*field.member));
    };
    if (std::ranges::all_of(Geometry, fits)) {
        WriteNumber(item, element::Type, static_cast<int>(label.type));
        for (const auto& [tag, member] : Geometry) {
            WriteNumber(item, tag, Truncate(label.*member));
        }
    }
}

}  // namespace

void WritePrivateAttributes(const DicomLabel& label, const StoredLabel& stored, const SmartPtr<CMessage>& item,
                            std::vector<PendingText>& texts) {
    const Label& state = stored.state;
    item->AddString(element::Creator, CreatorName);
    WriteNumber(*item, element::LineStyle, state.lineStyle);
    WriteNumber(*item, element::LineWidth, Truncate(state.lineWidth));
    WriteNumber(*item, element::ScaleWithCell, state.scaleWithCell && !state.imageTied);
    if (!state.scaleWithCell && !state.imageTied) {
        WriteNumber(*item, element::DisplayAreaSizeX, stored.divisor.width);
        WriteNumber(*item, element::DisplayAreaSizeY, stored.divisor.height);
    }

    if (state.IsTextType()) {
        WriteFont(label.Font(), stored.fontScale, item, texts);
        WriteNumber(*item, element::Alignment, static_cast<int>(state.alignment));
        for (const auto& [tag, member] : TextFlags) {
            WriteNumber(*item, tag, state.*member);
        }
    } else if (state.type == LabelType::Arrow || state.type == LabelType::Ruler) {
        WriteShape(state, *item);
    }

    if (std::optional<std::wstring> text = label.HostTag().Get().TryAs<std::wstring>()) {
        texts.push_back({item, element::HostTag, std::move(*text)});
    }
}

Size ReadPrivateAttributes(DicomLabel& label, const CMessage& item, const CMessage& source) {
    if (!item.Has(element::Creator)) {
        return ThousandthsOfCell;
    }
    Label& state = label.State();
    ReadFont(label.Font(), item, source);
    for (const auto& [tag, member] : TextFlags) {
        ReadNumber(item, tag, state.*member);
    }
    ReadNumber(item, element::ScaleWithCell, state.scaleWithCell);
    ReadNumber(item, element::Alignment, state.alignment);
    ReadNumber(item, element::LineStyle, state.lineStyle);
    ReadNumber(item, element::LineWidth, state.lineWidth);
    if (item.Has(element::HostTag)) {
        label.SetHostTag(HostValue(Variant(LoadText(source, item, element::HostTag))));
    }

    const Size area{item.GetUS(element::DisplayAreaSizeX), item.GetUS(element::DisplayAreaSizeY)};
    return area.IsEmpty() || (state.scaleWithCell && !state.imageTied) ? ThousandthsOfCell : area;
}

void ReadPrivateShape(Label& label, const CMessage& item) {
    const auto isPresent = [&](const PrivateField<float>& field) { return item.Has(field.tag); };
    if (item.Has(element::Creator) && std::ranges::all_of(Geometry, isPresent)) {
        ReadNumber(item, element::Type, label.type);
        for (const auto& [tag, member] : Geometry) {
            ReadNumber(item, tag, label.*member);
        }
    }
}

}  // namespace halvane
