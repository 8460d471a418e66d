#include "platform/mapped_file.h"

#include <limits>

#include "platform/system_error.h"

namespace halvane {

MappedFile::MappedFile(const File& file) : size_(file.Size()) {
    mapping_.reset(CreateFileMappingW(file.Handle(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping_) {
        ThrowLastError();
    }
}

MappedView MappedFile::Map(std::uint64_t offset, std::uint64_t length) const {
    if (offset > size_ || length > size_ - offset) {
        throw SystemError(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
    }
    MappedView view;
    if (length == 0) {
        return view;
    }

    constexpr std::uint64_t AllocationGranularity = 64 << 10;
    const std::uint64_t lead = offset % AllocationGranularity;
    if (lead + length > std::numeric_limits<std::size_t>::max()) {
        throw SystemError(E_OUTOFMEMORY);
    }
    const ULARGE_INTEGER start{.QuadPart = offset - lead};
    view.base_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, start.HighPart, start.LowPart, lead + length));
    if (!view.base_) {
        ThrowLastError();
    }
    view.bytes_ = {static_cast<const std::uint8_t*>(view.base_.get()) + lead, static_cast<std::size_t>(length)};
    return view;
}

}  // namespace halvane
