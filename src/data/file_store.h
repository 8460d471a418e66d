#pragma once

#include "data/stores.h"
#include "platform/file.h"

namespace halvane {

/// Whether pixel data may stay in a mapping of the file that they are read from.
enum class PixelMapping { Allowed, Forbidden };

/// Reads or writes a file that the caller has just opened. The file's failures are thrown as SystemError.
class CAssociationFile final : public CAssociationStore {
public:
    explicit CAssociationFile(File& file, PixelMapping mapping = PixelMapping::Forbidden);

    std::shared_ptr<MappedFile> Mapping() override;
    bool CanPatch() const override { return true; }
    bool IsFile() const override { return true; }

private:
    std::size_t ReadMedium(std::span<std::uint8_t> bytes) override { return file_.Read(bytes); }
    bool SkipMedium(std::uint64_t length) override;
    bool SuppliesLastByte() const override { return true; }
    void FlushBuffer(std::span<const std::uint8_t> bytes) override { file_.Write(bytes); }
    void Overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override;

    File& file_;
    bool mayMap_;
    std::shared_ptr<MappedFile> mapping_;
};

}  // namespace halvane
