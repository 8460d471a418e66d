#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "platform/handle.h"
#include "support/host.h"
#include "support/import_patch.h"
#include "support/peer.h"
#include "support/temp_folder.h"

// It needs the main Windows header before it.
#include <wininet.h>

namespace halvane::test {
namespace {

// /cut breaks off just before Pixel Data, and /unsized doesn't say how long it is. /latest, with any query, is the
// file as it is at that moment, which it lets a cache keep for an hour.
constexpr char Server[] = R"(
import http.server, sys
image = open(sys.argv[1], 'rb').read()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/missing':
            return self.send_error(404)
        self.send_response(200)
        if self.path.startswith('/latest'):
            latest = open(sys.argv[1], 'rb').read()
            self.send_header('Content-Length', len(latest))
            self.send_header('Cache-Control', 'public, max-age=3600')
            self.send_header('Last-Modified', 'Mon, 02 Jan 2023 10:00:00 GMT')
            self.end_headers()
            return self.wfile.write(latest)
        if self.path != '/unsized':
            self.send_header('Content-Length', len(image))
        self.end_headers()
        self.wfile.write(image[:image.index(b'\xe0\x7f\x10\x00')] if self.path == '/cut' else image)
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_port, 'ready', flush=True)
server.serve_forever()
)";

TEST(UrlInterop, ReadsFromAServerOrAFileAndTellsWhatWentWrong) {
    const std::filesystem::path file = SampleFile("CT_small.dcm");
    const BackgroundPeer server({"python3", "-c", Server, file});
    ASSERT_TRUE(server.WaitForOutput("ready")) << server.Output();
    const std::string site = "http://127.0.0.1:" + std::to_string(std::stoi(server.Output()));

    for (const char* collection : {"DicomDataSets", "DicomImages"}) {
        const Value list = Create(collection);
        const auto expected = list.Call("ReadFile", file.wstring()).Call("WriteArray", true).Bytes();
        for (const std::string& url :
             {site + "/ct", site + "/unsized", "file:///" + file.generic_string(), file.string()}) {
            EXPECT_EQ(list.Call("ReadURL", url).Call("WriteArray", true).Bytes(), expected) << url;
        }
        EXPECT_EQ(ErrorOf([&] { list.Call("ReadURL", site + "/missing"); }), Error::HttpConnectFailed);
        for (const std::string& url : {site + "/cut", std::string("nothing://here"), file.string() + ".absent"}) {
            EXPECT_EQ(ErrorOf([&] { list.Call("ReadURL", url); }), Error::UrlRead) << url;
        }
        EXPECT_EQ(list.Get("Count").Long(), 5);
    }
}

/// Whether WinINet keeps a copy of what the URL gave, in the user's cache.
bool IsCached(const std::wstring& url) {
    DWORD size = 0;
    return GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size) || GetLastError() != ERROR_FILE_NOT_FOUND;
}

std::optional<std::vector<std::uint8_t>> CachedCopy(const std::wstring& url) {
    DWORD size = 0;
    GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> block(size / sizeof(std::uint64_t) + 1);
    const auto entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(block.data());
    if (!GetUrlCacheEntryInfoW(url.c_str(), entry, &size)) {
        return std::nullopt;
    }
    return ReadBytes(entry->lpszLocalFileName);
}

/// Reads a URL through WinINet with its default flags, as a browser does, which leaves a copy in the cache.
void BrowseTo(const std::wstring& url) {
    using InternetHandle = Owner<HINTERNET, &InternetCloseHandle>;
    const InternetHandle internet(InternetOpenW(nullptr, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    const InternetHandle response(InternetOpenUrlW(internet.get(), url.c_str(), nullptr, 0, 0, 0));
    ASSERT_TRUE(response);
    std::array<char, 4096> buffer;
    for (DWORD count = 1; count > 0;) {
        ASSERT_TRUE(InternetReadFile(response.get(), buffer.data(), buffer.size(), &count));
    }
}

/// While it lives, the built module's WinINet answers as Windows' does a request for a URL of which the cache holds a
/// fresh copy: from that copy, unless the request has INTERNET_FLAG_RELOAD. Wine's asks the server each time.
class WindowsUrlCache {
public:
    WindowsUrlCache() { current = this; }
    ~WindowsUrlCache() { current = nullptr; }
    WindowsUrlCache(const WindowsUrlCache&) = delete;
    WindowsUrlCache& operator=(const WindowsUrlCache&) = delete;

private:
    struct Copy {
        std::vector<std::uint8_t> bytes;
        std::size_t offset = 0;
    };

    static HINTERNET WINAPI OpenUrl(HINTERNET internet, const wchar_t* url, const wchar_t* headers, DWORD length,
                                    DWORD flags, DWORD_PTR context) {
        const HINTERNET response =
            current->openUrl_.Original<decltype(InternetOpenUrlW)>()(internet, url, headers, length, flags, context);
        current->fromCache_.erase(response);
        if (response && !(flags & INTERNET_FLAG_RELOAD)) {
            if (std::optional<std::vector<std::uint8_t>> copy = CachedCopy(url)) {
                current->fromCache_[response] = {std::move(*copy)};
            }
        }
        return response;
    }

    static BOOL WINAPI ReadFile(HINTERNET response, void* buffer, DWORD size, DWORD* count) {
        const auto found = current->fromCache_.find(response);
        if (found == current->fromCache_.end()) {
            return current->readFile_.Original<decltype(InternetReadFile)>()(response, buffer, size, count);
        }
        Copy& copy = found->second;
        *count = static_cast<DWORD>(std::min<std::size_t>(size, copy.bytes.size() - copy.offset));
        std::memcpy(buffer, copy.bytes.data() + copy.offset, *count);
        copy.offset += *count;
        return TRUE;
    }

    static inline WindowsUrlCache* current = nullptr;
    std::map<HINTERNET, Copy> fromCache_;
    ImportPatch openUrl_{BuiltModule(), "wininet.dll", "InternetOpenUrlW", reinterpret_cast<void*>(&OpenUrl)};
    ImportPatch readFile_{BuiltModule(), "wininet.dll", "InternetReadFile", reinterpret_cast<void*>(&ReadFile)};
};

/// Serves a file of its own at /latest, as the file is at each request.
class ChangingFileServer {
public:
    ChangingFileServer() : server_({"python3", "-c", Server, file_}) {}

    std::wstring Url(std::string_view query) const {
        if (!server_.WaitForOutput("ready")) {
            throw std::runtime_error("The server did not start: " + server_.Output());
        }
        return Widen("http://127.0.0.1:" + std::to_string(std::stoi(server_.Output())) + "/latest?" +
                     std::string(query));
    }

    void Serve(const char* sample) const { WriteBytes(file_, ReadBytes(SampleFile(sample))); }

private:
    TempFolder folder_;
    std::filesystem::path file_ = [this] {
        const std::filesystem::path path = folder_ / "latest.dcm";
        WriteBytes(path, ReadBytes(SampleFile("CT_small.dcm")));
        return path;
    }();
    BackgroundPeer server_;
};

Value Written(const Value& dataSet) {
    return dataSet.Call("WriteArray", true);
}

// A patient's file read from a server is left in no cache.
TEST(UrlInterop, KeepsNoCopy) {
    const ChangingFileServer server;
    const Value list = Create("DicomDataSets");
    for (const char* sample : {"CT_small.dcm", "MR_small.dcm"}) {
        SCOPED_TRACE(sample);
        server.Serve(sample);
        const std::wstring url = server.Url(sample);
        EXPECT_EQ(Written(list.Call("ReadURL", url)).Bytes(),
                  Written(list.Call("ReadFile", SampleFile(sample).wstring())).Bytes());
        EXPECT_FALSE(IsCached(url));
    }
}

// Through a stand-in, as Wine's WinINet never answers from its cache.
TEST(UrlInterop, ReadsAFileAsItIsNowWhereABrowserKeptAnEarlierCopy) {
    const ChangingFileServer server;
    const std::wstring url = server.Url("browsed");
    BrowseTo(url);
    ASSERT_TRUE(IsCached(url));
    server.Serve("MR_small.dcm");

    const WindowsUrlCache asOnWindows;
    const Value list = Create("DicomDataSets");
    EXPECT_EQ(Written(list.Call("ReadURL", url)).Bytes(),
              Written(list.Call("ReadFile", SampleFile("MR_small.dcm").wstring())).Bytes());
}

}  // namespace
}  // namespace halvane::test
