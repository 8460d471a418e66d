/*
 * Moves the data of a database field in blocks, keeping count in `fetched_` when reading. Reading
 * ends at the field's size or, if that is unknown, at the first null or empty chunk.
 */
#include "data/field_store.h"

#include <algorithm>

#include "frame/error.h"
#include "platform/safe_array.h"

namespace halvane {

// The base is built first, so the size is asked before `field` is moved away.
CAssociationField::CAssociationField(std::unique_ptr<CGenericField> field)
    : CAssociationStore(field->GetSize()), field_(std::move(field)) {}

std::span<const std::uint8_t> CAssociationField::FillBuffer() {
    const std::optional<std::uint32_t> size = field_->GetSize();
    if (size && fetched_ >= *size) {
        return {};
    }
    // With size 100, 90 bytes fetched and blocks of 64, only 10 are requested.
    const std::size_t count = size ? std::min<std::size_t>(BlockSize(), *size - fetched_) : BlockSize();
    const Variant chunk = field_->Read(static_cast<long>(fetched_), static_cast<long>(count));
    if (chunk.IsNull() || chunk.IsEmpty()) {
        return {};
    }
    if (chunk.Type() != (VT_ARRAY | VT_UI1)) {
        ThrowDicomError(Error::EndOfField);
    }
    const SafeArray array(chunk);
    chunk_.assign(array.Bytes().begin(), array.Bytes().end());
    // Counts what arrived, not what was requested, so a short chunk leaves no gap. The returned
    // span is valid until `chunk_` is next filled.
    fetched_ += chunk_.size();
    return chunk_;
}

void CAssociationField::FlushBuffer(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = bytes.first(std::min(bytes.size(), BlockSize()));
        field_->Write(MakeArray(chunk, 0));
        bytes = bytes.subspan(chunk.size());
    }
}

}  // namespace halvane
