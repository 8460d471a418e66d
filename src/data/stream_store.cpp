#include "data/stream_store.h"

#include <algorithm>

#include "frame/error.h"
#include "platform/query_interface.h"

namespace halvane {
namespace {

CInterfacePtr<IStream> RequireStream(IUnknown* object) {
    CInterfacePtr<IStream> stream = Query<IStream>(object);
    if (!stream) {
        ThrowDicomError(Error::NotStream);
    }
    return stream;
}

/// A stream over a pipe or a download cannot tell, or says that it holds nothing.
std::optional<std::uint64_t> LengthAhead(IStream& stream) {
    STATSTG status{};
    ULARGE_INTEGER position{};
    if (FAILED(stream.Stat(&status, STATFLAG_NONAME)) || FAILED(stream.Seek({}, STREAM_SEEK_CUR, &position)) ||
        status.cbSize.QuadPart <= position.QuadPart) {
        return std::nullopt;
    }
    return status.cbSize.QuadPart - position.QuadPart;
}

/// A stream in another process has each transfer copied whole on its way.
ULONG NextTransfer(std::size_t remaining) {
    constexpr std::size_t MaxTransfer = 16 << 20;
    return static_cast<ULONG>(std::min(remaining, MaxTransfer));
}

}  // namespace

CAssociationStream::CAssociationStream(IUnknown* object) : CAssociationStream(RequireStream(object)) {}

CAssociationStream::CAssociationStream(CInterfacePtr<IStream> stream)
    : CAssociationStore(LengthAhead(*stream)), stream_(std::move(stream)) {}

std::size_t CAssociationStream::ReadMedium(std::span<std::uint8_t> bytes) {
    const ULONG wanted = NextTransfer(bytes.size());
    ULONG count = 0;
    Check(stream_->Read(bytes.data(), wanted, &count));
    return std::min(count, wanted);
}

void CAssociationStream::FlushBuffer(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ULONG offered = NextTransfer(bytes.size());
        // A stream that doesn't report a number has taken everything.
        ULONG count = offered;
        Check(stream_->Write(bytes.data(), offered, &count));
        if (count == 0) {
            throw SystemError(STG_E_MEDIUMFULL);
        }
        bytes = bytes.subspan(std::min(count, offered));
    }
}

}  // namespace halvane
