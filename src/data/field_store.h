#pragma once

#include "data/generic_field.h"
#include "data/stores.h"

namespace halvane {

/// Reads or writes a database field, in chunks no larger than the block size.
class CAssociationField final : public CAssociationStore {
public:
    explicit CAssociationField(std::unique_ptr<CGenericField> field);

private:
    std::span<const std::uint8_t> FillBuffer() override;
    Error EndOfDataError() const override { return Error::EndOfField; }
    void FlushBuffer(std::span<const std::uint8_t> bytes) override;

    std::unique_ptr<CGenericField> field_;
    std::vector<std::uint8_t> chunk_;
    std::size_t fetched_ = 0;
};

}  // namespace halvane
