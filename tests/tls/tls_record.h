#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The record layer of RFC 2246, 6.2.

namespace halvane::test {

enum class RecordType : std::uint8_t { ChangeCipherSpec = 20, Alert, Handshake, ApplicationData };

inline constexpr std::size_t RecordHeaderSize = 5;

/// False once the bytes show that they are no TLS.
inline bool MayStartRecord(std::span<const std::uint8_t> bytes) {
    return bytes.empty() || (RecordType{bytes[0]} >= RecordType::ChangeCipherSpec &&
                             RecordType{bytes[0]} <= RecordType::ApplicationData);
}

/// The record at the start of the bytes; empty until all of it is there.
inline std::span<const std::uint8_t> FirstRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < RecordHeaderSize) {
        return {};
    }
    const std::size_t size = RecordHeaderSize + (bytes[3] << 8 | bytes[4]);
    return bytes.first(size <= bytes.size() ? size : 0);
}

}  // namespace halvane::test
