#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "data/stream.h"

namespace halvane {

/// A stream over a medium that holds one data set, used either for reading or for writing. To read a new kind of medium
/// it is enough to supply ReadMedium.
class CAssociationStore : public CAssociationBase {
public:
    std::optional<std::uint64_t> Remaining() const final;

protected:
    /// `length` is what there is to read, where the medium knows.
    explicit CAssociationStore(std::optional<std::uint64_t> length = std::nullopt) : length_(length) {}

    std::span<const std::uint8_t> FillBuffer() override;
    void FlushBuffer(std::span<const std::uint8_t> bytes) override;

private:
    std::optional<std::uint64_t> length_;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
};

/// Reads the caller's block in place.
class CAssociationMemory final : public CAssociationStore {
public:
    explicit CAssociationMemory(std::span<const std::uint8_t> block) : CAssociationStore(block.size()), block_(block) {}

private:
    std::span<const std::uint8_t> FillBuffer() override;

    std::span<const std::uint8_t> block_;
};

/// Writes into the caller's block, and raises Error::MemoryLimitExceeded when that is too small.
class CAssociationBlock final : public CAssociationStore {
public:
    explicit CAssociationBlock(std::span<std::uint8_t> block) : block_(block) {}

    bool CanPatch() const override { return true; }

private:
    void FlushBuffer(std::span<const std::uint8_t> bytes) override;
    void Overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override;

    std::span<std::uint8_t> block_;
    std::size_t used_ = 0;
};

/// Writes into memory of its own, which grows.
class CAssociationVector final : public CAssociationStore {
public:
    bool CanPatch() const override { return true; }

    /// All that has been written, flushed or not.
    std::vector<std::uint8_t>& Bytes();

private:
    void FlushBuffer(std::span<const std::uint8_t> bytes) override;
    void Overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override;

    std::vector<std::uint8_t> bytes_;
};

/// Keeps nothing but BytesWritten().
class CAssociationDummyStore final : public CAssociationStore {
public:
    bool CanPatch() const override { return true; }
    bool CountsOnly() const override { return true; }
};

}  // namespace halvane
