#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

namespace halvane {

class EndOfInput : public std::runtime_error {
public:
    EndOfInput() : std::runtime_error("The data end too early") {}
};

/// Reads bytes that came from outside, and throws EndOfInput rather than go past their end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    std::span<const std::uint8_t> Rest() const { return rest_; }
    std::size_t Remaining() const { return rest_.size(); }
    bool AtEnd() const { return rest_.empty(); }

    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > rest_.size()) {
            throw EndOfInput();
        }
        const std::span<const std::uint8_t> taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return taken;
    }

    void Skip(std::size_t count) { Take(count); }

    /// A number or plain structure as it lies in memory, which is little-endian on every platform of ours.
    template <class T>
    T Read() {
        T value;
        std::memcpy(&value, Take(sizeof value).data(), sizeof value);
        return value;
    }

    std::uint8_t U8() { return Read<std::uint8_t>(); }
    std::uint16_t U16() { return Read<std::uint16_t>(); }
    std::uint32_t U32() { return Read<std::uint32_t>(); }
    std::uint16_t U16BE() { return __builtin_bswap16(U16()); }
    std::uint32_t U32BE() { return __builtin_bswap32(U32()); }

private:
    std::span<const std::uint8_t> rest_;
};

}  // namespace halvane
