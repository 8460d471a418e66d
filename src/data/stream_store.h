#pragma once

#include "data/stores.h"
#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane {

/// Reads or writes a host's IStream from its current position, and only ever moves forward. The stream's failures are
/// thrown as SystemError.
class CAssociationStream final : public CAssociationStore {
public:
    /// Raises Error::NotStream.
    explicit CAssociationStream(IUnknown* object);

private:
    explicit CAssociationStream(CInterfacePtr<IStream> stream);

    std::size_t ReadMedium(std::span<std::uint8_t> bytes) override;
    bool SuppliesLastByte() const override { return true; }
    void FlushBuffer(std::span<const std::uint8_t> bytes) override;

    CInterfacePtr<IStream> stream_;
};

}  // namespace halvane
