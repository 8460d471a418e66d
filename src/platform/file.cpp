#include "platform/file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/long_path.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

/// Network drives refuse much larger transfers.
DWORD NextTransfer(std::size_t remaining) {
    constexpr std::size_t MaxTransfer = 16 << 20;
    return static_cast<DWORD>(std::min(remaining, MaxTransfer));
}

}  // namespace

const FileCalls& SystemFileCalls() {
    static const FileCalls calls{
        .createFile = &CreateFileW,
        .setFileInformation = &SetFileInformationByHandle,
        .getFileAttributes = &GetFileAttributesW,
        .replaceFile = &ReplaceFileW,
        .moveFile = &MoveFileW,
        .deleteFile = &DeleteFileW,
    };
    return calls;
}

File::File(const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition, const FileCalls& calls)
    : calls_(&calls) {
    const HANDLE handle = calls.createFile(LongPathName(name).c_str(), access, sharing, nullptr, disposition,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ThrowLastError();
    }
    handle_.reset(handle);
}

File File::OpenForReading(const std::wstring& name, const FileCalls& calls) {
    return {name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, calls};
}

File File::Create(const std::wstring& name, Sharing sharing, const FileCalls& calls) {
    return {name, GENERIC_WRITE, static_cast<DWORD>(sharing), CREATE_ALWAYS, calls};
}

File File::Append(const std::wstring& name, Sharing sharing, const FileCalls& calls) {
    File file{name, GENERIC_WRITE, static_cast<DWORD>(sharing), OPEN_ALWAYS, calls};
    file.Seek(file.Size());
    return file;
}

File File::CreateNew(const std::wstring& name, const FileCalls& calls) {
    return {name, GENERIC_WRITE | DELETE, 0, CREATE_NEW, calls};
}

// NOLINTBEGIN(readability-make-member-function-const): these change the file, which a const File must not.

std::size_t File::Read(std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        DWORD count = 0;
        if (!ReadFile(Handle(), buffer.data() + total, NextTransfer(buffer.size() - total), &count, nullptr)) {
            ThrowLastError();
        }
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

void File::Write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        DWORD count = 0;
        if (!WriteFile(Handle(), bytes.data(), NextTransfer(bytes.size()), &count, nullptr)) {
            ThrowLastError();
        }
        if (count == 0) {
            throw SystemError(HRESULT_FROM_WIN32(ERROR_DISK_FULL));
        }
        bytes = bytes.subspan(count);
    }
}

void File::Flush() {
    if (!FlushFileBuffers(Handle())) {
        ThrowLastError();
    }
}

bool File::TryRename(const std::wstring& name) {
    // Renaming through the handle spares opening the file again by name. The name is counted, and terminated too,
    // since Wine reads it up to its terminator.
    const std::wstring path = LongPathName(name);
    const std::size_t nameSize = path.size() * sizeof(wchar_t);
    const std::size_t infoSize = offsetof(FILE_RENAME_INFO, FileName) + nameSize + sizeof(wchar_t);
    std::vector<std::byte> buffer(infoSize);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameSize);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), path.c_str(), nameSize);
    if (calls_->setFileInformation(Handle(), FileRenameInfo, info, static_cast<DWORD>(infoSize))) {
        return true;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return false;
    }
    ThrowLastError();
}

std::uint64_t File::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(Handle(), &size)) {
        ThrowLastError();
    }
    return size.QuadPart;
}

void File::Seek(std::uint64_t position) {
    if (!SetFilePointerEx(Handle(), {.QuadPart = static_cast<LONGLONG>(position)}, nullptr, FILE_BEGIN)) {
        ThrowLastError();
    }
}

// NOLINTEND(readability-make-member-function-const)

}  // namespace halvane
