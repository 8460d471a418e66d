#include "data/stores.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "codec/bytes.h"
#include "frame/error.h"

namespace halvane {

std::optional<std::uint64_t> CAssociationStore::Remaining() const {
    if (!length_) {
        return std::nullopt;
    }
    return *length_ - std::min(*length_, BytesRead());
}

std::span<const std::uint8_t> CAssociationStore::FillBuffer() {
    if (!readBuffer_) {
        readBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize());
    }
    return {readBuffer_.get(), ReadMedium({readBuffer_.get(), BlockSize()})};
}

void CAssociationStore::FlushBuffer(std::span<const std::uint8_t> /*bytes*/) {
    throw std::logic_error("The store is for reading only");
}

std::span<const std::uint8_t> CAssociationMemory::FillBuffer() {
    return std::exchange(block_, {});
}

void CAssociationBlock::FlushBuffer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > block_.size() - used_) {
        ThrowDicomError(Error::MemoryLimitExceeded);
    }
    Overwrite(used_, bytes);
    used_ += bytes.size();
}

void CAssociationBlock::Overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    CopyBytes(bytes, std::span(block_).subspan(static_cast<std::size_t>(position)));
}

std::vector<std::uint8_t>& CAssociationVector::Bytes() {
    Flush();
    return bytes_;
}

void CAssociationVector::FlushBuffer(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void CAssociationVector::Overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    CopyBytes(bytes, std::span(bytes_).subspan(static_cast<std::size_t>(position)));
}

}  // namespace halvane
