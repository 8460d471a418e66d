/*
 * Lets a store work on a file, with mapping, skipping by seek and overwriting of earlier bytes.
 * The file is held by reference and must outlive the store.
 */
#include "data/file_store.h"

#include <utility>

#include "frame/log.h"
#include "frame/settings.h"
#include "platform/mapped_file.h"
#include "platform/system_error.h"

namespace halvane {

CAssociationFile::CAssociationFile(File& file, PixelMapping mapping)
    : CAssociationStore(file.Size()),
      file_(file),
      mayMap_(mapping == PixelMapping::Allowed && !GetRegFlag("DisableMemoryMapping", false)) {}

std::shared_ptr<MappedFile> CAssociationFile::Mapping() {
    // The flag is cleared at the first call, so mapping is tried once; later calls return the same
    // mapping, or null.
    if (std::exchange(mayMap_, false)) {
        try {
            mapping_ = std::make_shared<MappedFile>(file_);
        } catch (const SystemError& error) {
            LogPrintf(Number(), LogLevel::Details, "The file cannot be mapped and is read instead: %s", error.what());
        }
    }
    return mapping_;
}

bool CAssociationFile::SkipMedium(std::uint64_t length) {
    // Seeks to an absolute position, which is right only if the store began at the start of the
    // file.
    file_.Seek(BytesRead() + length);
    return true;
}

void CAssociationFile::Overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    file_.Seek(position);
    file_.Write(bytes);
    // Returns to the end of the written data, so that the next flush continues there.
    file_.Seek(BytesWritten());
}

}  // namespace halvane
