#include "data/url_source.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <stdexcept>

#include "data/file_store.h"
#include "data/part10.h"
#include "frame/consent.h"
#include "frame/error.h"
#include "platform/handle.h"

// These two need the main Windows header before them.
#include <shlwapi.h>
#include <wininet.h>

namespace halvane {
namespace {

using InternetHandle = Owner<HINTERNET, &InternetCloseHandle>;

/// A patient's file is written to no cache, where it would outlive the read, and is taken from none, where a copy that
/// a browser kept may be older than the file.
constexpr DWORD DownloadFlags = INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD;

class InternetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// WinINet keeps the texts of its errors to itself.
[[noreturn]] void ThrowInternetError() {
    const DWORD code = GetLastError();
    std::array<char, 256> text{};
    FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   GetModuleHandleW(L"wininet.dll"), code, 0, text.data(), text.size(), nullptr);
    throw InternetError(text[0] ? std::string(Trim(text.data())) : Format("Internet error %u", code));
}

InternetHandle Opened(HINTERNET handle) {
    if (!handle) {
        ThrowInternetError();
    }
    return InternetHandle(handle);
}

/// None when the response lacks the field, or is not one of HTTP.
std::optional<std::uint64_t> QueryNumber(HINTERNET response, DWORD field) {
    std::array<wchar_t, 32> text{};
    DWORD size = sizeof text;
    if (!HttpQueryInfoW(response, field, text.data(), &size, nullptr)) {
        return std::nullopt;
    }
    return std::wcstoull(text.data(), nullptr, 10);
}

/// The length that a server announces is not given to the reader, which would take memory on its word.
class CAssociationDownload final : public CAssociationStore {
public:
    explicit CAssociationDownload(HINTERNET response)
        : response_(response), announced_(QueryNumber(response, HTTP_QUERY_CONTENT_LENGTH).value_or(0)) {}

private:
    std::size_t ReadMedium(std::span<std::uint8_t> bytes) override {
        DWORD count = 0;
        if (!InternetReadFile(response_, bytes.data(), std::min<std::size_t>(bytes.size(), MAXLONG), &count)) {
            ThrowInternetError();
        }
        received_ += count;
        // A connection that breaks between two elements would otherwise leave what looks like a whole data set.
        if (count == 0 && received_ < announced_) {
            throw SystemError(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF));
        }
        return count;
    }

    bool SuppliesLastByte() const override { return true; }

    HINTERNET response_;
    std::uint64_t announced_;
    std::uint64_t received_ = 0;
};

SmartPtr<CMessage> Download(const std::wstring& url) {
    CheckScriptSafety(ScriptOperation::Network);
    const InternetHandle internet = Opened(InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    const InternetHandle response = Opened(InternetOpenUrlW(internet.get(), url.c_str(), nullptr, 0, DownloadFlags, 0));
    const std::uint64_t status = QueryNumber(response.get(), HTTP_QUERY_STATUS_CODE).value_or(HTTP_STATUS_OK);
    if (status < HTTP_STATUS_OK || status >= HTTP_STATUS_AMBIGUOUS) {
        ThrowDicomError(Error::HttpConnectFailed, static_cast<int>(status));
    }
    CAssociationDownload store(response.get());
    return ReadStoredMessage(store);
}

SmartPtr<CMessage> ReadLocalFile(const std::wstring& path) {
    CheckScriptSafety(ScriptOperation::FileRead);
    File file = File::OpenForReading(path);
    CAssociationFile store(file);
    return ReadStoredMessage(store);
}

std::wstring PathOfFileUrl(const std::wstring& url) {
    std::wstring path(url.size() + 1, L'\0');
    DWORD length = path.size();
    Check(PathCreateFromUrlW(url.c_str(), path.data(), &length, 0));
    path.resize(length);
    return path;
}

}  // namespace

SmartPtr<CMessage> ReadDataSetFromUrl(const std::wstring& url) {
    try {
        if (UrlIsFileUrlW(url.c_str())) {
            return ReadLocalFile(PathOfFileUrl(url));
        }
        return PathIsURLW(url.c_str()) ? Download(url) : ReadLocalFile(url);
    } catch (const SystemError& error) {
        ThrowDicomError(Error::UrlRead, url, error.what());
    } catch (const InternetError& error) {
        ThrowDicomError(Error::UrlRead, url, error.what());
    }
}

}  // namespace halvane
