#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/handle.h"

namespace halvane {

/// The system's calls that take a file's name. Tests put in their place stand-ins that refuse what Windows refuses.
struct FileCalls {
    decltype(&CreateFileW) createFile;
    decltype(&SetFileInformationByHandle) setFileInformation;
    decltype(&GetFileAttributesW) getFileAttributes;
    decltype(&ReplaceFileW) replaceFile;
    decltype(&MoveFileW) moveFile;
    decltype(&DeleteFileW) deleteFile;
};

/// Windows' own.
const FileCalls& SystemFileCalls();

/// An open file, without a buffer of its own. Every failure throws SystemError.
class File {
public:
    /// What others may do with a file while it is being written.
    enum class Sharing : DWORD { None = 0, Read = FILE_SHARE_READ };

    // A name of any length will do.

    /// Others may read, write and delete the file meanwhile.
    static File OpenForReading(const std::wstring& name, const FileCalls& calls = SystemFileCalls());
    /// For writing. A file of that name is emptied.
    static File Create(const std::wstring& name, Sharing sharing, const FileCalls& calls = SystemFileCalls());
    /// For writing after what a file of that name holds; one is made when there is none.
    static File Append(const std::wstring& name, Sharing sharing, const FileCalls& calls = SystemFileCalls());
    /// For writing, by nobody else, and to be renamed. Fails when there is a file of that name.
    static File CreateNew(const std::wstring& name, const FileCalls& calls = SystemFileCalls());

    /// The number of bytes read, which falls short only at the end of the file.
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Write(std::span<const std::uint8_t> bytes);
    /// Waits until what has been written is on the disk.
    void Flush();
    /// Moves a file made by CreateNew to another name in its volume, while it stays open. False, and nothing changes,
    /// when that name is taken.
    bool TryRename(const std::wstring& name);

    std::uint64_t Size() const;
    void Seek(std::uint64_t position);

    HANDLE Handle() const { return handle_.get(); }

private:
    File(const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition, const FileCalls& calls);

    KernelHandle handle_;
    const FileCalls* calls_;
};

}  // namespace halvane
