#include <gmock/gmock.h>

#include "support/host.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

// /cut breaks off just before Pixel Data, and /unsized doesn't say how long it is.
constexpr char Server[] = R"(
import http.server, sys
image = open(sys.argv[1], 'rb').read()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/missing':
            return self.send_error(404)
        self.send_response(200)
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

}  // namespace
}  // namespace halvane::test
