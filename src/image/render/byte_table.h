#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace halvane {

/// The low bytes of a lookup table's entries, for runs of samples. This is where the time goes while a user drags the
/// window, and a quarter of the size is much kinder to the processor's cache.
class ByteTable {
public:
    /// There has to be an entry for every value that a sample can have.
    explicit ByteTable(std::span<const std::int32_t> entries);

    void LookUp(std::span<const std::uint8_t> samples, std::uint8_t* to) const;
    void LookUp(std::span<const std::uint16_t> samples, std::uint8_t* to) const;

private:
    /// With one to spare, so that any of them can be read as half of a word.
    std::vector<std::uint8_t> entries_;
};

}  // namespace halvane
