#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/variant.h"

namespace halvane {

/// A binary field of a host's database: an ADO or DAO field, or an RDO column.
class CGenericField {
public:
    /// Raises Error::UnknownFieldObject.
    static std::unique_ptr<CGenericField> Of(IDispatch* field);

    virtual ~CGenericField() = default;

    /// As it was at the start; none when the database cannot tell.
    std::optional<std::uint32_t> GetSize() const { return size_ < 0 ? std::nullopt : std::optional(size_); }

    /// An array of bytes, or Null at the end. Chunks have to be read in order: only DAO heeds the offset.
    virtual Variant Read(long offset, long count) = 0;
    /// Appends an array of bytes.
    virtual void Write(const Variant& chunk) = 0;

protected:
    explicit CGenericField(long size) : size_(size) {}

private:
    long size_;
};

}  // namespace halvane
