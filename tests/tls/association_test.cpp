/*
 * Runs associations over TLS with the built module as client and as server, against DCMTK's tools
 * and small Python clients, and checks who is admitted, what crosses the wire and on which thread
 * certificates are used. The identities in world_ are made once for the suite; the Tls fixture
 * builds peer commands from them, and a WireTap between the two ends gives the record types
 * afterwards. A server started by Listen passes images and callers to received_ and callers_
 * through its event sink. TearDown drops the sink and the server before it waits for the counts of
 * outstanding work and certificate objects to reach zero.
 */
#include <filesystem>
#include <functional>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/error.h"
#include "frame/uids.h"
#include "net/association.h"
#include "net/served_host.h"
#include "support/exclusive_ports.h"
#include "tls/identity.h"
#include "tls/stand_in_provider.h"
#include "tls/tls_record.h"

// Associations over TLS between the built module and DCMTK, whose TLS is OpenSSL's.

namespace halvane::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Purpose = Identity::Purpose;

// The server identity carries this as its DNS name, so clients of the module that check the name
// must connect to it and not to a numeric address.
constexpr const char* HostName = "localhost";
// Serves as both calling and called AE title. An association request carries it in the clear when
// there is no TLS, which is why RecordsFrom searches the captured bytes for it.
constexpr const char* Title = "CONFIDENTIAL";
/// Of an image of 4.5 MB.
constexpr int LargeSide = 1500;

/// The stand-ins and the keys, which take seconds to make.
struct World {
    CertificateClass certificateClass;
    StandInProvider provider;

    // Declared before the identities it signs: an Identity reads its issuer's key and chain files
    // while it is being constructed. The same holds for department and falseRoot below.
    const Identity& root = TrustedRoot();
    Identity department{"Department", Purpose::Authority, &root};
    Identity server{HostName, Purpose::Server, &root};
    // Its chain leads to the trusted root, so the host name is the one thing a client of localhost
    // can hold against it.
    Identity otherServer{"elsewhere.example", Purpose::Server, &root};
    Identity client{"Scanner", Purpose::Client, &root};
    // Signed by the department and not by the root, so its chain file also holds the department's
    // certificate and a server has to follow two steps to the root.
    Identity departmentClient{"Workstation", Purpose::Client, &department};

    /// Only its key tells it from the trusted one.
    Identity falseRoot{"Trusted root", Purpose::Authority};
    // Names its issuer exactly as the good server does. A check that compared names without
    // verifying the signature would accept it.
    Identity falseServer{HostName, Purpose::Server, &falseRoot};
    Identity falseClient{"Scanner", Purpose::Client, &falseRoot};
};

/// Every certificate object has gone once this thread has handled its messages, and none was ever called from another
/// thread than its own.
void ExpectCertificatesReleasedAtHome() {
    EXPECT_TRUE(PumpUntil([] { return CertificateClass::LiveObjects() == 0; }, std::chrono::seconds(5)))
        << CertificateClass::LiveObjects() << " certificate objects are left";
    // Taking the calls also clears the list, so a second check reports only what happened since
    // the first.
    EXPECT_THAT(CertificateClass::TakeStrayCalls(), IsEmpty());
}

/// Stands between a client and a server for one connection.
class WireTap {
public:
    // The relay gets the path of folder_ as an argument, so folder_ must stay declared before
    // relay_. It is then also removed after the relay has gone.
    explicit WireTap(long serverPort)
        : relay_({"python3", SourceFolder() / "tests/tls/wire_tap.py", folder_.Path(), std::to_string(serverPort)}) {}

    long Port() const { return relay_.Port(); }

    /// The records that "client" or "server" sent until both closed. Anything else on the wire fails the test.
    std::vector<RecordType> RecordsFrom(const char* end) const {
        // The files are complete only when the relay reports the close, so a test must end or drop
        // its connection before it asks for records.
        EXPECT_TRUE(PumpUntil([this] { return relay_.Output().starts_with("closed"); })) << relay_.Output();
        // Looks for the title in the direction asked for only. A test with a plain client must
        // therefore ask for "server", as the client's own request holds the title in the clear.
        EXPECT_EQ(Occurrences(ReadText(folder_ / end), Title), 0u);

        const Bytes sent = ReadBytes(folder_ / end);
        std::vector<RecordType> records;
        std::span<const std::uint8_t> rest = sent;
        // Cuts one whole record off the front each time round. It stops at bytes that cannot begin
        // a record or at a record that is cut short, and what is left then fails the size check
        // below.
        while (MayStartRecord(rest) && !FirstRecord(rest).empty()) {
            // The first byte of a TLS record is its content type, which stays readable when the
            // rest is encrypted.
            records.push_back(RecordType{rest.front()});
            rest = rest.subspan(FirstRecord(rest).size());
        }
        EXPECT_EQ(rest.size(), 0u) << "bytes outside any record";
        return records;
    }

private:
    TempFolder folder_;
    PeerServer relay_;
};

class Tls : public testing::Test {
protected:
    static void SetUpTestSuite() { world_.emplace(); }
    static void TearDownTestSuite() { world_.reset(); }

    /// A DCMTK program that may speak TLS 1.0, trusts the root, and presents the identity if there is one.
    static PeerCommand Secure(const char* program, const Identity* identity, const PeerCommand& options) {
        // The setting goes through env, so it reaches the DCMTK program alone and leaves this
        // process as it is.
        const std::string settings = "OPENSSL_CONF=" + PeerArgument(SourceFolder() / "tests/tls/openssl.cnf").Text();
        PeerCommand command{"env", settings, program, "+tla"};
        if (identity) {
            // Replaces the whole command, since +tla (no certificate) and +tls (key file, then
            // certificate file) exclude each other.
            command = {"env", settings, program, "+tls", identity->KeyFile(), identity->ChainFile()};
        }
        command.insert(command.end(), {"--profile-bcp195", "--add-cert-file", world_->root.ChainFile()});
        // The caller's options go last because for storescu they end with the positional host,
        // port and file.
        command.insert(command.end(), options.begin(), options.end());
        return command;
    }

    /// A connection that is set to use TLS and has yet to be opened.
    static Value SecureConnection(const Identity* identity) {
        // UseTLS and the certificate are set before SetDestination is called, as that is the call
        // that connects and negotiates.
        Value connection = Create("DicomConnection");
        connection.Put("UseTLS", true);
        if (identity) {
            connection.Put("LocalCertificate", identity->Object());
        }
        return connection;
    }

    // Closes the connection at the end, so that a WireTap in between sees both ends finish and
    // RecordsFrom can return.
    static void Store(const Value& connection, long port, const NoiseFile& file) {
        connection.Call("SetDestination", HostName, port, Title, Title);
        connection.Call("SendImages", Create("DicomImages").Call("ReadFile", file.path.wstring()));
        EXPECT_EQ(connection.Get("LastStatus").Long(), 0);
        connection.Call("Close");
    }

    /// Starts a server that keeps the images that it gets and the names of those who sent a certificate.
    void Listen(bool needClientCertificate) {
        server_ = Create("DicomServer");
        // The handlers are attached before the port opens, so the first association cannot slip
        // past them.
        events_.emplace(server_);
        events_->On("ImageReceived", [this](IncomingCall& call) { received_.push_back(call[0]); });
        events_->On("AssociationRequest2", [this](IncomingCall& call) {
            const Value certificate = call[0].Get("RemoteCertificate");
            // A caller without a certificate gets an entry too, so callers_ counts the
            // associations that were requested. If it stays empty, no client got as far as an
            // association request.
            callers_.push_back(certificate.Object() ? certificate.Get("SubjectName").Text() : "");
        });
        ASSERT_TRUE(server_.Call("ListenSecure", port_, world_->server.Object(), needClientCertificate).Bool());
    }

    // Returns the result without judging it, since some tests need storescu to fail. The peer's
    // status is zero when the store succeeded.
    static PeerResult PeerStores(const Identity* identity, long port, const NoiseFile& file) {
        return RunPeerPumping(Secure("storescu", identity, {"-aec", Title, Loopback, std::to_string(port), file.path}));
    }

    void TearDown() override {
        // The sink goes first, while the server it listens to still exists. The waits come last,
        // because a server that was still held could keep sessions and certificates alive.
        events_.reset();
        server_ = {};
        EXPECT_TRUE(PumpUntil([] { return StandInProvider::Outstanding() == 0; }, std::chrono::seconds(5)));
        ExpectCertificatesReleasedAtHome();
    }

    // Filled only between SetUpTestSuite and TearDownTestSuite. Tests run within that span and so
    // use it without asking whether it is there.
    static inline std::optional<World> world_;
    const long port_ = FreePort();
    Files files_;
    std::vector<Value> received_;
    std::vector<std::string> callers_;
    Value server_;
    std::optional<EventSink> events_;
};

TEST_F(Tls, AClientStoresALargeImageAndBothEndsProveWhoTheyAre) {
    const NoiseFile file(files_, 1, LargeSide);
    const TempFolder folder;
    // With +B storescp writes the data set exactly as it was received, so the file must end with
    // the very bytes that were sent.
    const PeerServer peer(Secure("storescp", &world_->server, {"--require-peer-cert", "+B", "-od", folder.Path()}));
    const WireTap tap(peer.Port());

    const Value connection = SecureConnection(&world_->client);
    Store(connection, tap.Port(), file);

    EXPECT_TRUE(file.IsAtEndOf(ReadBytes(folder / ("SC." + file.uid)))) << peer.Output();
    // Proves the server's side to the client; --require-peer-cert above makes storescp refuse a
    // client that proves nothing.
    EXPECT_EQ(connection.Get("RemoteCertificate").Get("SubjectName").Text(), "CN=localhost");
    // Also shows that the tap does recognise application data, which gives weight to the tests
    // that expect none.
    EXPECT_THAT(tap.RecordsFrom("client"), Contains(RecordType::ApplicationData));
}

TEST_F(Tls, EchoSecurePresentsItsCertificateAndKeepsTheServers) {
    const PeerServer peer(Secure("storescp", &world_->server, {"--require-peer-cert"}));
    const Value global = Create("DicomGlobal");
    EXPECT_EQ(global.Call("EchoSecure", HostName, peer.Port(), Title, Title, world_->client.Object()).Long(), 0);
    // The connection is gone once EchoSecure returns, so the server's certificate is read from the
    // global object instead.
    EXPECT_EQ(global.Get("LastRemoteCertificate").Get("SubjectName").Text(), "CN=localhost");
}

TEST_F(Tls, AServersConnectionLeavesTheHostsCertificatesToTheHostsThreadThoughItOutlivesTheHostsHold) {
    const NoiseFile file(files_, 1, LargeSide);
    const TempFolder folder;
    const PeerServer peer(Secure("storescp", &world_->server, {"--require-peer-cert", "-od", folder.Path()}));
    server_ = Create("DicomServer");
    {
        // Made through the server and not with Create, which gives the kind of connection whose
        // work goes on in a thread of its own.
        const Value connection = server_.Call("New", "DicomConnection");
        connection.Put("UseTLS", true);
        connection.Put("LocalCertificate", world_->client.Object());
        connection.Call("SetDestination", HostName, peer.Port(), Title, Title);
        connection.Call("SendImages", Create("DicomImages").Call("ReadFile", file.path.wstring()));
        EXPECT_EQ(connection.Get("RemoteCertificate").Get("SubjectName").Text(), "CN=localhost");
    }
    // The host has let go while the image may still be on its way, held by the connection's own thread.
    const std::filesystem::path stored = folder / ("SC." + file.uid);
    // storescp creates the file before it has written all of it, so existence is not enough: the
    // poll goes on until the file ends with the image's bytes.
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(stored) && file.IsAtEndOf(ReadBytes(stored)); }))
        << peer.Output();
    // Checked while server_ is still held, so the certificates must be released without the
    // server's end to prompt it.
    ExpectCertificatesReleasedAtHome();
}

TEST_F(Tls, AConnectionRefusesAnObjectThatIsNoCertificateBeforeItStarts) {
    server_ = Create("DicomServer");
    const Value connection = server_.Call("New", "DicomConnection");
    connection.Put("UseTLS", true);
    connection.Put("LocalCertificate", Create("DicomDataSet"));
    // Nothing was started on this port. An attempt to connect would fail with another error, so
    // InvalidObjectType shows that the object was examined first.
    EXPECT_EQ(ErrorOf([&] { connection.Call("SetDestination", HostName, FreePort(), Title, Title); }),
              Error::InvalidObjectType);
    EXPECT_EQ(connection.Get("LastAction").Text(), "None");
}

TEST_F(Tls, EveryMemberThatTakesACertificateSaysWhichObjectItWantedInstead) {
    const Value notACertificate = Create("DicomDataSet");
    server_ = Create("DicomServer");
    // The lambdas capture the test's locals by reference, which holds because they run in the loop
    // below, before those locals go.
    const struct {
        const char* what;
        std::function<void()> use;
    } cases[] = {
        {"ListenSecure", [&] { server_.Call("ListenSecure", port_, notACertificate, false); }},
        {"EchoSecure",
         [&] { Create("DicomGlobal").Call("EchoSecure", HostName, FreePort(), Title, Title, notACertificate); }},
        {"SetDestination",
         [&] {
             const Value connection = SecureConnection(nullptr);
             connection.Put("LocalCertificate", notACertificate);
             connection.Call("SetDestination", HostName, FreePort(), Title, Title);
         }},
        {"DoQuery",
         [&] {
             const Value query = Create("DicomQuery");
             query.Put("UseTLS", true);
             query.Put("LocalCertificate", notACertificate);
             query.Call("DoQuery");
         }},
    };
    for (const auto& [what, use] : cases) {
        SCOPED_TRACE(what);
        try {
            use();
            ADD_FAILURE() << "nothing raised";
        } catch (const HostError& error) {
            // A host sees the module's errors as one range of codes, so the enumerator is added to
            // the first code of that range.
            EXPECT_EQ(error.code, FirstErrorCode + static_cast<int>(Error::InvalidObjectType));
            EXPECT_THAT(error.description, HasSubstr("Certificate expected"));
        }
    }
    // The ListenSecure case names this port. A refusal must not leave it open.
    EXPECT_FALSE(IsPortTaken(port_));
}

TEST_F(Tls, RequestersOnTheHostsThreadKeepItsCertificatesThere) {
    const NoiseFile file(files_, 1, 16);
    const TempFolder folder;
    // Each requester lives inside its lambda, so the host's references are gone when use() returns
    // and the release check after it can succeed.
    const struct {
        const char* what;
        std::function<void(long port)> use;
    } cases[] = {
        {"stand-alone connection",
         [&](long port) {
             const Value connection = SecureConnection(&world_->client);
             Store(connection, port, file);
             EXPECT_EQ(connection.Get("RemoteCertificate").Get("SubjectName").Text(), "CN=localhost");
         }},
        {"query",
         [&](long port) {
             const Value query = Create("DicomQuery");
             query.Put("Node", HostName);
             query.Put("Port", port);
             query.Put("Root", "STUDY");
             query.Put("Level", "STUDY");
             query.Put("CallingAE", Title);
             query.Put("CalledAE", Title);
             query.Put("UseTLS", true);
             query.Put("LocalCertificate", world_->client.Object());
             // storescp takes part in storage, not in queries, so it turns the query root down.
             // That answer arrives over the finished TLS session, which is why the server's
             // certificate can still be read afterwards.
             EXPECT_EQ(ErrorOf([&] { query.Call("DoQuery"); }), Error::QueryRootNotAccepted);
             EXPECT_EQ(query.Get("RemoteCertificate").Get("SubjectName").Text(), "CN=localhost");
         }},
        {"echo",
         [&](long port) {
             const Value global = Create("DicomGlobal");
             EXPECT_EQ(global.Call("EchoSecure", HostName, port, Title, Title, world_->client.Object()).Long(), 0);
             EXPECT_EQ(global.Get("LastRemoteCertificate").Get("SubjectName").Text(), "CN=localhost");
         }},
    };
    for (const auto& [what, use] : cases) {
        SCOPED_TRACE(what);
        // A fresh server for each case, so that one requester's failure cannot spill over into the
        // next.
        const PeerServer peer(Secure("storescp", &world_->server, {"--require-peer-cert", "-od", folder.Path()}));
        use(peer.Port());
        ExpectCertificatesReleasedAtHome();
    }
}

TEST_F(Tls, AClientOfTheStandInShowsAServerThatAsksTheHostsCertificateOrNone) {
    const StandInClients clients;
    const NoiseFile file(files_, 1, 16);
    // The list type is spelled out because nullptr and a pointer in plain braces would not deduce
    // to one element type.
    for (const Identity* identity : std::initializer_list<const Identity*>{nullptr, &world_->client}) {
        SCOPED_TRACE(identity ? "the host's" : "none");
        const TempFolder folder;
        // With --verify-peer-cert storescp checks a certificate if one is sent but does not
        // insist, so both rounds must succeed.
        const PeerServer peer(Secure("storescp", &world_->server, {"--verify-peer-cert", "-od", folder.Path()}));
        Store(SecureConnection(identity), peer.Port(), file);
        EXPECT_TRUE(file.IsAtEndOf(ReadBytes(folder / ("SC." + file.uid)))) << peer.Output();
    }
}

TEST_F(Tls, AClientSaysNothingToAServerUnlessTheHandshakeHolds) {
    // In the first two cases the client turns the server down, which has an error of its own. In
    // the last two the trouble comes from the server's side, and the general Text error is
    // expected.
    const struct {
        const char* what;
        PeerCommand peer;
        Error error;
    } cases[] = {
        {"untrusted root", Secure("storescp", &world_->falseServer, {"-ic"}), Error::TlsNegotiationFailed},
        {"wrong host name", Secure("storescp", &world_->otherServer, {"-ic"}), Error::TlsNegotiationFailed},
        {"certificate demanded", Secure("storescp", &world_->server, {"-rc"}), Error::Text},
        {"plain server", {"storescp", "--acse-timeout", "1"}, Error::Text},
    };
    for (const auto& [what, command, error] : cases) {
        SCOPED_TRACE(what);
        const PeerServer peer(command);
        const WireTap tap(peer.Port());
        const Value connection = SecureConnection(nullptr);
        // The connection has no certificate to offer, and the failure must already come out of
        // SetDestination, before any image is named.
        EXPECT_EQ(ErrorOf([&] { connection.Call("SetDestination", HostName, tap.Port(), Title, Title); }), error);
        // Up to TLS 1.2, handshake messages and alerts have record types of their own, so an
        // ApplicationData record would mean that the client had sent DICOM data.
        EXPECT_THAT(tap.RecordsFrom("client"), Not(Contains(RecordType::ApplicationData)));
    }
}

TEST_F(Tls, AServerReceivesALargeImageFromAnAnonymousClient) {
    const NoiseFile file(files_, 1, LargeSide);
    Listen(false);
    const WireTap tap(port_);

    const PeerResult result = PeerStores(nullptr, tap.Port(), file);

    EXPECT_EQ(result.status, 0) << result.output;
    // An assertion and not an expectation, as the next line reads the first element.
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_TRUE(file.IsIn(received_[0]));
    EXPECT_THAT(tap.RecordsFrom("server"), Contains(RecordType::ApplicationData));
}

TEST_F(Tls, AServerThatNeedsACertificateAdmitsOnlyThoseOfATrustedRoot) {
    const NoiseFile file(files_, 1, 16);
    Listen(true);

    // The last entry has a good chain to the trusted root, but its extended key usage names server
    // authentication only.
    const std::pair<const char*, const Identity*> refused[] = {
        {"no certificate", nullptr}, {"untrusted root", &world_->falseClient}, {"not for clients", &world_->server}};
    for (const auto& [what, identity] : refused) {
        SCOPED_TRACE(what);
        const WireTap tap(port_);
        EXPECT_NE(PeerStores(identity, tap.Port(), file).status, 0);
        // A failed store alone could also come from a refusal at DICOM level. The absence of
        // application data shows that the server ended things during the handshake.
        EXPECT_THAT(tap.RecordsFrom("server"), Not(Contains(RecordType::ApplicationData)));
    }
    EXPECT_THAT(received_, IsEmpty());

    // The workstation's certificate comes from the department, so admitting it needs the
    // intermediate certificate that the client sends along.
    for (const Identity* identity : {&world_->client, &world_->departmentClient}) {
        const PeerResult result = PeerStores(identity, port_, file);
        EXPECT_EQ(result.status, 0) << result.output;
    }
    EXPECT_EQ(received_.size(), 2u);
    // Holds just the two that were admitted, in order: the three refused clients never caused an
    // association request.
    EXPECT_THAT(callers_, testing::ElementsAre("CN=Scanner", "CN=Workstation"));
}

TEST_F(Tls, AServerOutlastsPlainClientsAndThoseWhoLeaveDuringTheHandshake) {
    const NoiseFile file(files_, 1, 16);
    Listen(false);

    const WireTap tap(port_);
    EXPECT_NE(RunPeerPumping({"storescu", "-aec", Title, Loopback, std::to_string(tap.Port()), file.path}).status, 0);
    EXPECT_THAT(tap.RecordsFrom("server"), Not(Contains(RecordType::ApplicationData)));

    // Each stops sending, and then waits for the server to close.
    constexpr const char* Leaver = R"(
import socket, sys
for start in (b"", b"\x16\x03\x01\x00\x40\x01"):
    peer = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
    peer.sendall(start)
    peer.shutdown(socket.SHUT_WR)
    assert peer.recv(1) == b""
)";
    // One client sends nothing and the other six bytes. Their asserts make Python exit with a
    // nonzero status unless the server closes within the ten seconds of the socket's timeout.
    const PeerResult left = RunPeerPumping({"python3", "-c", Leaver, std::to_string(port_)});
    EXPECT_EQ(left.status, 0) << left.output;
    EXPECT_THAT(callers_, IsEmpty());

    // The same listener must still serve a proper client after all of these.
    EXPECT_EQ(PeerStores(nullptr, port_, file).status, 0);
    EXPECT_EQ(received_.size(), 1u);
}

TEST_F(Tls, AConnectionThatWasAcceptedOutlivesItsListener) {
    Listen(false);
    const TempFolder signals;
    constexpr const char* LateClient = R"(
import os, socket, ssl, sys, time, warnings
warnings.simplefilter("ignore")
context = ssl.create_default_context(cafile=sys.argv[2])
context.minimum_version = ssl.TLSVersion.TLSv1
context.set_ciphers("DEFAULT@SECLEVEL=0")
connect = lambda: socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
late = connect()
context.wrap_socket(connect(), server_hostname="localhost").close()
print("accepted")
while not os.path.exists(sys.argv[3]):
    time.sleep(0.01)
print(context.wrap_socket(late, server_hostname="localhost").version())
)";
    const BackgroundPeer peer(
        {"python3", "-c", LateClient, std::to_string(port_), world_->root.ChainFile(), signals / "go"});
    // The late socket connects first but shakes hands last. Connections are accepted in order, so
    // once the second one has finished its handshake the late one has been accepted as well, and
    // Unlisten can no longer turn it away at the door.
    ASSERT_TRUE(peer.WaitForOutput("accepted")) << peer.Output();
    server_.Call("Unlisten", port_);
    WriteText(signals / "go", "");
    // The newlines on both sides make it a full line: "TLSv1" alone would also match the start of
    // "TLSv1.2".
    EXPECT_THAT(peer.Wait().output, HasSubstr("\nTLSv1\n"));
}

// Windows binds the port again only once the association that came through it has ended, so the port that waits for it
// is opened again, with what it is given then.
TEST_F(Tls, APortOpenedAgainWhileAPlainAssociationGoesOnTakesTheCertificate) {
    const ExclusivePorts windows(BuiltModule());
    server_ = Create("DicomServer");
    events_.emplace(server_);
    events_->On("ImageReceived", [this](IncomingCall& call) { received_.push_back(call[0]); });
    ASSERT_TRUE(server_.Call("Listen", port_).Bool());
    const auto contexts = Make<CPresCxtList>();
    contexts->AddAbstractSyntax(uid::Verification);
    const auto plain = Make<CAssociationSocketOut>();
    // Open blocks until the association is settled, so it runs on another thread while this one
    // goes on handling messages for the server.
    auto opening = std::async(std::launch::async, [&] { plain->Open({Loopback, port_, Title, Title}, contexts); });
    PumpUntil([&] { return opening.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // Rethrows what Open threw, so a failed association ends the test here.
    opening.get();

    // The object in plain still holds its association at this point, which is the situation under
    // test.
    server_.Call("Unlisten", port_);
    ASSERT_TRUE(server_.Call("ListenSecure", port_, world_->server.Object(), false).Bool());
    const NoiseFile file(files_, 1, 16);
    const PeerResult result = PeerStores(nullptr, port_, file);
    // Success over TLS shows that the reopened port uses the certificate and has not gone back to
    // plain associations.
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(received_.size(), 1u);
}

TEST_F(Tls, NoPortOpensWithoutACertificateAndItsKey) {
    server_ = Create("DicomServer");
    // Certificate() gives the context without a link to its key, unlike WithKey(). The temporary
    // may go at the end of this line, as the object duplicates the context.
    const Value keyless = CertificateObject(world_->server.Certificate().get());
    // In turn: no object at all, a certificate without its key, and an object that holds no
    // certificate.
    for (const Value& certificate : {Value(CDispPtr<IDispatch>()), keyless, CertificateObject(nullptr)}) {
        EXPECT_EQ(ErrorOf([&] { server_.Call("ListenSecure", port_, certificate, false); }), Error::Text);
        EXPECT_FALSE(IsPortTaken(port_));
    }
}

}  // namespace
}  // namespace halvane::test
