#pragma once

#include <array>
#include <optional>

#include "data/message.h"

namespace halvane {

/// None for an attribute that is absent or has too few values.
template <std::size_t Count>
std::optional<std::array<double, Count>> GetNumbers(const CMessage& image, Tag tag) {
    const SmartPtr<CDataElement> element = image.GetAttribute(tag);
    if (element->GetVM() < static_cast<int>(Count)) {
        return std::nullopt;
    }
    std::array<double, Count> numbers{};
    for (int index = 0; double& number : numbers) {
        number = element->GetValueDouble(++index);
    }
    return numbers;
}

}  // namespace halvane
