#pragma once

#include <optional>
#include <string>

#include "platform/file.h"

namespace halvane {

/// A new file that is written beside its target and takes the target's name only when it is complete. Without a
/// successful Commit the folder is left as it was. Failures throw SystemError.
class ReplacingFile {
public:
    /// Fails at once when the target is there and could not be overwritten.
    explicit ReplacingFile(const std::wstring& target, const FileCalls& calls = SystemFileCalls());
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    /// Open until Commit.
    File& Contents() { return file_.value(); }

    /// Mappings of the old file go on showing its bytes. It may stay in the folder, under a temporary name, until the
    /// last of them has been closed.
    void Commit();

private:
    const FileCalls* calls_;
    std::wstring target_;
    std::wstring temporary_;
    std::optional<File> file_;
    bool committed_ = false;
};

}  // namespace halvane
