#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace halvane::test {

using Bytes = std::vector<std::uint8_t>;

/// Makes damaged copies of sound inputs. The same inputs and the same number give the same copies.
class Mutator {
public:
    Mutator(std::vector<Bytes> seeds, std::uint32_t number) : seeds_(std::move(seeds)), random_(number) {}

    Bytes Next();

private:
    /// What looks like an element in explicit VR little endian, with a length of 16 bits.
    struct Element {
        std::size_t start;
        std::size_t length;
    };

    static std::vector<Element> FindElements(const Bytes& bytes);

    void ChangeBytes(Bytes& bytes);
    void ChangeElement(Bytes& bytes, const Element& element);
    void ChangeValue(Bytes& bytes, const Element& element);
    void WriteNumber(Bytes& bytes, std::size_t position, std::size_t size, bool bigEndian);

    std::size_t Below(std::size_t limit) { return limit ? random_() % limit : 0; }
    const auto& OneOf(const auto& choices) { return choices[Below(std::size(choices))]; }

    std::vector<Bytes> seeds_;
    std::mt19937 random_;
};

}  // namespace halvane::test
