#include "platform/replacing_file.h"

#include <random>

#include "platform/format.h"
#include "platform/long_path.h"
#include "platform/system_error.h"

namespace halvane {
namespace {

/// Shares everything. Null on failure.
KernelHandle OpenExisting(const FileCalls& calls, const std::wstring& name, DWORD access, DWORD flags = 0) {
    constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = calls.createFile(name.c_str(), access, Sharing, nullptr, OPEN_EXISTING, flags, nullptr);
    return KernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

/// The final path of the file of this name, a link followed; none when there is none.
std::optional<std::wstring> FinalPathOf(const FileCalls& calls, const std::wstring& name) {
    // Most targets are new, and looking a name up costs less than failing to open it.
    if (calls.getFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            ThrowLastError();
        }
        return std::nullopt;
    }
    const KernelHandle existing = OpenExisting(calls, name, GENERIC_WRITE | DELETE);
    if (!existing) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {  // a link may lead nowhere
            ThrowLastError();
        }
        return std::nullopt;
    }
    return QueryPath(
        [&](wchar_t* buffer, DWORD size) { return GetFinalPathNameByHandleW(existing.get(), buffer, size, 0); });
}

/// The full path of the file that writing to this name would change, so that a link is followed and not replaced,
/// in a form that the system takes at any length.
std::wstring ResolveTarget(const FileCalls& calls, const std::wstring& target) {
    const std::wstring name = LongPathName(target);
    std::optional<std::wstring> path = FinalPathOf(calls, name);
    if (!path) {
        path = QueryPath(
            [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(name.c_str(), size, buffer, nullptr); });
    }
    if (!path) {
        ThrowLastError();
    }
    return LongPathName(*path);
}

/// A name beside the target can be longer than the target's own.
std::wstring TemporaryNameBeside(const std::wstring& path) {
    std::random_device random;
    return LongPathName(path.substr(0, path.find_last_of(L'\\') + 1) +
                        Widen(Format("~%08X%08X.tmp", random(), random())));
}

/// Unlike DeleteFile, this works on a file that is mapped.
void DeleteWhenClosed(const FileCalls& calls, const std::wstring& name) {
    OpenExisting(calls, name, DELETE, FILE_FLAG_DELETE_ON_CLOSE);
}

/// The new file inherits the old one's access rights. A mapped file cannot be overwritten but can be renamed, so the
/// old one is moved aside first.
void Replace(const FileCalls& calls, const std::wstring& target, const std::wstring& replacement) {
    const std::wstring old = TemporaryNameBeside(target);
    if (!calls.replaceFile(target.c_str(), replacement.c_str(), old.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr)) {
        const DWORD error = GetLastError();
        calls.moveFile(old.c_str(), target.c_str());
        throw SystemError(HRESULT_FROM_WIN32(error));
    }
    DeleteWhenClosed(calls, old);
}

}  // namespace

// Every name that is kept here is in the form that the system takes at any length.

ReplacingFile::ReplacingFile(const std::wstring& target, const FileCalls& calls)
    : calls_(&calls),
      target_(ResolveTarget(calls, target)),
      temporary_(TemporaryNameBeside(target_)),
      file_(File::CreateNew(temporary_, calls)) {}

ReplacingFile::~ReplacingFile() {
    file_.reset();
    if (!committed_) {
        calls_->deleteFile(temporary_.c_str());
    }
}

void ReplacingFile::Commit() {
    if (!Contents().TryRename(target_)) {
        // Worth the wait only where a power cut could otherwise cost both the old bytes and the new.
        Contents().Flush();
        file_.reset();
        Replace(*calls_, target_, temporary_);
    }
    file_.reset();
    committed_ = true;
}

}  // namespace halvane
