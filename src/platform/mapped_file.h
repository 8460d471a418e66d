#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/file.h"
#include "platform/handle.h"

namespace halvane {

/// A part of a file in memory. It stays valid after its MappedFile has gone.
class MappedView {
public:
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    friend class MappedFile;

    Owner<void*, &UnmapViewOfFile> base_;
    std::span<const std::uint8_t> bytes_;
};

/// A read-only mapping of a whole file, which no longer needs the File. Failures throw SystemError.
class MappedFile {
public:
    explicit MappedFile(const File& file);

    std::uint64_t Size() const { return size_; }
    /// Any offset will do; the range has to lie within the file.
    MappedView Map(std::uint64_t offset, std::uint64_t length) const;

private:
    KernelHandle mapping_;
    std::uint64_t size_;
};

}  // namespace halvane
