#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace halvane {

/// Reverses each unit of 2, 4 or 8 bytes in place. Other units, and a last part shorter than a unit, stay as they are.
inline void SwapBytes(std::span<std::uint8_t> bytes, std::size_t unit) {
    const auto swapUnits = [bytes](auto swap, auto value) {
        for (std::size_t at = 0; at + sizeof value <= bytes.size(); at += sizeof value) {
            std::memcpy(&value, bytes.data() + at, sizeof value);
            value = swap(value);
            std::memcpy(bytes.data() + at, &value, sizeof value);
        }
    };
    if (unit == 2) {
        swapUnits([](std::uint16_t value) { return __builtin_bswap16(value); }, std::uint16_t{});
    } else if (unit == 4) {
        swapUnits([](std::uint32_t value) { return __builtin_bswap32(value); }, std::uint32_t{});
    } else if (unit == 8) {
        swapUnits([](std::uint64_t value) { return __builtin_bswap64(value); }, std::uint64_t{});
    }
}

/// Copies the bytes to the start of `target`, which has room for them, and returns the rest of it. GCC 12 makes
/// std::ranges::copy of bytes a loop over single bytes; this is one memmove.
inline std::span<std::uint8_t> CopyBytes(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> target) {
    if (!bytes.empty()) {
        std::memmove(target.data(), bytes.data(), bytes.size());
    }
    return target.subspan(bytes.size());
}

/// The memory of a number or plain structure.
template <class T>
std::span<const std::uint8_t> BytesOf(const T& value) {
    return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

template <class T>
std::span<std::uint8_t> WritableBytesOf(T& value) {
    return {reinterpret_cast<std::uint8_t*>(&value), sizeof value};
}

inline std::span<const std::uint8_t> TextBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace halvane
