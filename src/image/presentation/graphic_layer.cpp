#include "image/presentation/graphic_layer.h"

#include <map>

#include "platform/text.h"

namespace halvane {
namespace {

constexpr int OrderLimit = 65535;
constexpr std::uint16_t DefaultGrey = 0xFFFF;

GraphicLayer ReadLayer(const CMessage& item) {
    const std::uint16_t grey = item.GetUS(tag::GraphicLayerRecommendedDisplayGrayscaleValue, DefaultGrey);
    const SmartPtr<CDataElement> rgb = item.GetAttribute(tag::GraphicLayerRecommendedDisplayRGBValue);
    const auto channel = [&](int index) {
        return (rgb->IsAbsent() ? grey : rgb->GetBinary<std::uint16_t>(index)) >> 8;
    };
    return {item.GetString(tag::GraphicLayer), grey, RGB(channel(0), channel(1), channel(2))};
}

}  // namespace

bool GraphicLayer::IsNamedBy(const CMessage& message, Tag attribute) const {
    const SmartPtr<CDataElement> element = message.GetAttribute(attribute);
    return !element->IsAbsent() && EqualsIgnoreCase(element->GetString(), name);
}

std::vector<GraphicLayer> GetGraphicLayers(const CMessage& source) {
    std::multimap<int, GraphicLayer> byOrder;  // equal orders stay in the order of their items
    for (const SmartPtr<CMessage>& item : source.GetSequenceItems(tag::GraphicLayerSequence)) {
        const int order = item->GetAttribute(tag::GraphicLayerOrder)->GetValueInt(1);
        if (order >= 0 && order < OrderLimit) {
            byOrder.emplace(order, ReadLayer(*item));
        }
    }

    std::vector<GraphicLayer> layers;
    for (auto& [order, layer] : byOrder) {
        layers.push_back(std::move(layer));
    }
    return layers;
}

SmartPtr<CMessage> MakeGraphicLayerItem(std::string_view name, int order, COLORREF colour) {
    const auto channel = [colour](int index) { return static_cast<std::uint16_t>((colour >> 8 * index & 0xFF) * 257); };
    const std::uint16_t rgb[] = {channel(0), channel(1), channel(2)};

    auto item = Make<CMessage>();
    item->AddString(tag::GraphicLayer, name);
    item->AddInteger(tag::GraphicLayerOrder, order);
    item->AddBinary<std::uint16_t>(tag::GraphicLayerRecommendedDisplayRGBValue, rgb);
    return item;
}

}  // namespace halvane
