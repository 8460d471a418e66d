#pragma once

#include <cmath>
#include <concepts>
#include <type_traits>
#include <utility>

#include "image/dicom_image.h"

// Dispatch table rows for the fields of an image's DisplayState.

namespace halvane {

template <auto Pointer>
using StateType = std::remove_reference_t<decltype(std::declval<DisplayState&>().*Pointer)>;

/// Stores a value that is different, and says whether it was. What is not a number is never stored.
template <class T>
bool StoreIfDifferent(T& field, T value) {
    if constexpr (std::floating_point<T>) {
        if (std::isnan(value)) {
            return false;
        }
    }
    return std::exchange(field, value) != value;
}

template <auto Pointer>
StateType<Pointer> GetState(DicomImage& image) {
    return image.State().*Pointer;
}

template <auto Pointer, Change Effect>
void SetState(DicomImage& image, StateType<Pointer> value) {
    if (StoreIfDifferent(image.State().*Pointer, value)) {
        image.Redraw(Effect);
    }
}

inline constexpr Change NewAppearance{.appearance = true};
inline constexpr Change NewGeometry{.appearance = true, .geometry = true};

template <auto Pointer, Change Effect>
Member StateProperty(DISPID id, const char* name, const char* help) {
    return Property<&GetState<Pointer>, &SetState<Pointer, Effect>>(id, name, help);
}

}  // namespace halvane
