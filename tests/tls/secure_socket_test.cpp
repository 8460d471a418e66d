#include "net/secure_socket.h"

#include <algorithm>
#include <future>
#include <thread>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/error.h"
#include "frame/log.h"
#include "net/pdu_channel.h"
#include "support/network.h"
#include "tls/identity.h"
#include "tls/stand_in_provider.h"
#include "tls/tls_peer.h"

// The record layer of either side: a client against Python's ssl module, and either against a peer of this program's
// own that asks for new handshakes.

namespace halvane::test {
namespace {

using testing::HasSubstr;

constexpr const char* HostName = "localhost";

class SecureSocket : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WSADATA details;
        WSAStartup(MAKEWORD(2, 2), &details);
        identity_.emplace(HostName, Identity::Purpose::Server, &TrustedRoot());
    }
    static void TearDownTestSuite() { identity_.reset(); }

    void TearDown() override {
        socket_.reset();
        EXPECT_TRUE(PumpUntil([] { return CertificateClass::LiveObjects() == 0; }));
        EXPECT_THAT(CertificateClass::TakeStrayCalls(), testing::IsEmpty());
    }

    void Connect(const char* script) {
        server_.emplace(PeerCommand{"python3", SourceFolder() / "tests/tls/scripted_server.py", identity_->ChainFile(),
                                    identity_->KeyFile(), script});
        socket_.emplace(NoAssociation, nullptr);
        socket_->SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
        ASSERT_TRUE(socket_->Connect(HostName, server_->Port()));
    }

    std::string Receive(std::size_t most = 1000) {
        std::vector<std::uint8_t> buffer(most);
        return {buffer.begin(), buffer.begin() + socket_->Receive(buffer)};
    }

    void Send(std::string_view text) { socket_->Send(std::vector<std::uint8_t>(text.begin(), text.end())); }

    /// For that word size, or none.
    void InstallCertificateClass(const std::optional<CertificateClass::WordSize>& wordSize) {
        certificateClass_.reset();
        if (wordSize) {
            certificateClass_.emplace(*wordSize);
        }
    }

    static inline std::optional<Identity> identity_;
    std::optional<CertificateClass> certificateClass_{std::in_place};
    std::optional<PeerServer> server_;
    std::optional<CSecureSocket> socket_;
};

/// Of the error that an action raises.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DCM_Exception& error) {
        return Format("%i %s", error.Number(), error.what());
    }
    return "";
}

TEST_F(SecureSocket, RecordsArriveWholeHoweverTheyAreCutAndTheSessionEndsInOrder) {
    for (const char* script : {"together", "trickle"}) {
        SCOPED_TRACE(script);
        Connect(script);
        EXPECT_EQ(Receive(2), "fi");
        EXPECT_TRUE(socket_->IsReadable());
        Send("between");
        EXPECT_EQ(Receive(), "rst");
        EXPECT_TRUE(PumpUntil([this] { return socket_->IsReadable(); }));
        EXPECT_THAT(Receive(), testing::MatchesRegex("second.*second"));
        EXPECT_FALSE(socket_->IsReadable());
        socket_.reset();
        EXPECT_TRUE(server_->WaitForOutput("TLSv1 between then close_notify")) << server_->Output();
    }
}

TEST_F(SecureSocket, WhatPrecedesTheEndOfASessionIsHandedOutAndTheEndIsAnError) {
    const struct {
        const char* script;
        int goodRecords;
        const char* error;
    } cases[] = {
        {"altered", 1, "446 Couldn't decrypt"},
        {"truncated", 1, "98 recv failed"},
        {"closing", 2, "98 "},  // Wine's Schannel takes a close_notify for an empty record
    };
    for (const auto& [script, goodRecords, error] : cases) {
        SCOPED_TRACE(script);
        Connect(script);
        for (int record = 0; record < goodRecords; ++record) {
            Receive();
        }
        EXPECT_THAT(MessageOf([this] { Receive(); }), HasSubstr(error));
    }
}

TEST_F(SecureSocket, NothingCanBeSentAfterAFailureToConnect) {
    EXPECT_THAT(MessageOf([this] { Connect("modern"); }), HasSubstr("returned by InitializeSecurityContext (2)"));
    EXPECT_EQ(ErrorOf([this] { Send("secret"); }), Error::TlsNegotiationFailed);

    certificateClass_.reset();
    EXPECT_EQ(MessageOf([this] { Connect("together"); }), "999 Capicom 2.0 needs to be installed");
    EXPECT_EQ(ErrorOf([this] { Send("secret"); }), Error::TlsNegotiationFailed);
}

TEST_F(SecureSocket, AQueryKeepsItsServersCertificateEvenWhenNoAssociationFollows) {
    const PeerServer server({"python3", SourceFolder() / "tests/tls/scripted_server.py", identity_->ChainFile(),
                             identity_->KeyFile(), "together"});
    const Value query = Create("DicomQuery");
    query.Put("Node", HostName);
    query.Put("Port", server.Port());
    query.Put("Root", "STUDY");
    query.Put("Level", "STUDY");
    query.Put("UseTLS", true);
    EXPECT_EQ(ErrorOf([&] { query.Call("DoQuery"); }), Error::BadInitialPduType);
    EXPECT_EQ(query.Get("RemoteCertificate").Get("SubjectName").Text(), "CN=localhost");

    query.Put("Port", FreePort());
    EXPECT_EQ(ErrorOf([&] { query.Call("DoQuery"); }), Error::TcpConnectFailed);
}

/// A socket that listens on the loopback address, for a peer of this program's own.
class LoopbackListener {
public:
    LoopbackListener() : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in address{.sin_family = AF_INET};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(socket_, 1);
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { closesocket(socket_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return port_; }

    /// Invalid if nobody comes in time. A peer's credentials are made before it connects or listens: making them runs
    /// a program, which may take longer than that on a busy machine.
    SOCKET Accept() const {
        fd_set waiting{};
        FD_SET(socket_, &waiting);
        timeval limit{.tv_sec = 10};
        return select(0, &waiting, nullptr, nullptr, &limit) == 1 ? accept(socket_, nullptr, nullptr) : INVALID_SOCKET;
    }

    SOCKET Connect() const {
        const SOCKET connecting = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port_)};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(connecting, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        return connecting;
    }

private:
    const SOCKET socket_;
    std::uint16_t port_ = 0;
};

/// On the thread that gave the object.
CertificateContext ContextOf(const Value& certificate) {
    return TakeCertificate(static_cast<IDispatch*>(certificate.Object()));
}

/// No class, and one that is installed for the other word size alone: a peer's certificate could not be handed to the
/// host as an object.
std::vector<std::optional<CertificateClass::WordSize>> MissingCertificateClasses() {
    return {std::nullopt, CertificateClass::WordSize::Other};
}

const char* NameOf(const std::optional<CertificateClass::WordSize>& wordSize) {
    return wordSize ? "the other word size's class alone" : "no class";
}

constexpr const char* MissingClass = "999 Capicom 2.0 needs to be installed";

TEST_F(SecureSocket, AClientBeginsNoHandshakeWithoutACertificateClassOfItsWordSize) {
    for (const auto& wordSize : MissingCertificateClasses()) {
        SCOPED_TRACE(NameOf(wordSize));
        InstallCertificateClass(wordSize);
        const LoopbackListener archive;
        auto connecting = std::async(std::launch::async, [&] {
            return MessageOf([&] {
                CSecureSocket client(NoAssociation, nullptr);
                client.SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
                client.Connect(Loopback, archive.Port());
            });
        });
        const SOCKET peer = archive.Accept();
        char hello = 0;
        EXPECT_LE(recv(peer, &hello, 1, 0), 0) << "the client began a handshake";
        closesocket(peer);
        EXPECT_EQ(connecting.get(), MissingClass);
    }
}

/// Either side through a stand-in for Windows' Schannel, which behaves as Windows' does where Wine's does not.
class StandIn : public SecureSocket {
protected:
    static void SetUpTestSuite() {
        SecureSocket::SetUpTestSuite();
        client_.emplace("Scanner", Identity::Purpose::Client, &TrustedRoot());
        clientsTwin_.emplace("Scanner", Identity::Purpose::Client, &TrustedRoot(), client_->SerialNumber());
        usersOwn_.emplace("Smart card", Identity::Purpose::Client, &TrustedRoot());
        byAddress_.emplace(Loopback, Identity::Purpose::Server, &TrustedRoot());
    }
    static void TearDownTestSuite() {
        client_.reset();
        clientsTwin_.reset();
        usersOwn_.reset();
        byAddress_.reset();
        SecureSocket::TearDownTestSuite();
    }

    /// A server of the script, with the identity, to which a client that shows the certificate connects.
    void ConnectTo(const Identity& server, const char* script, const std::string& host,
                   const CertificateContext& certificate = nullptr) {
        server_.emplace(PeerCommand{"python3", SourceFolder() / "tests/tls/scripted_server.py", server.ChainFile(),
                                    server.KeyFile(), script, TrustedRoot().ChainFile()});
        socket_.emplace(NoAssociation, certificate);
        socket_->SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
        ASSERT_TRUE(socket_->Connect(host, server_->Port()));
    }

    static inline std::optional<Identity> client_;
    /// Only its key tells it from the client's.
    static inline std::optional<Identity> clientsTwin_;
    static inline std::optional<Identity> usersOwn_;
    static inline std::optional<Identity> byAddress_;

    StandInProvider provider_;
};

class WindowsClient : public StandIn {
    StandInClients clients_;
};

TEST_F(WindowsClient, AServerThatAsksForACertificateIsShownTheHostsOrNone) {
    const struct {
        const char* what;
        bool userHasOne;
        const Identity* hosts;
        const char* shown;
    } cases[] = {
        {"none", false, nullptr, "nothing"},
        {"none, though the user has one", true, nullptr, "nothing"},
        {"the host's", true, &*client_, "Scanner"},
    };
    for (const auto& [what, userHasOne, hosts, shown] : cases) {
        SCOPED_TRACE(what);
        std::optional<Identity::InUsersStore> stored;
        if (userHasOne) {
            stored.emplace(*usersOwn_);
        }
        ConnectTo(*identity_, "asks", HostName, hosts ? ContextOf(hosts->Object()) : nullptr);
        EXPECT_TRUE(server_->WaitForOutput(std::string("shown: ") + shown + "\n")) << server_->Output();
        EXPECT_EQ(Receive(), "first");
    }
}

TEST_F(WindowsClient, AServerReachedByItsAddressIsJudgedByTheModuleAlone) {
    ConnectTo(*byAddress_, "together", Loopback);
    EXPECT_EQ(Receive(), "first");

    EXPECT_EQ(ErrorOf([this] { ConnectTo(*identity_, "together", Loopback); }), Error::TlsNegotiationFailed);
}

TEST_F(WindowsClient, ANewHandshakeThatTheServerAsksForComesBetweenItsRecords) {
    const LoopbackListener listener;
    const SessionCredentials credentials = identity_->Session();
    auto server = std::async(std::launch::async, [&] {
        TlsPeer peer(listener.Accept(), TlsSession::Role::Server, credentials);
        peer.Handshake();
        peer.Send("first");
        peer.Renegotiate();
        peer.Send("second");
        return peer.Receive();
    });
    socket_.emplace(NoAssociation, nullptr);
    socket_->SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
    ASSERT_TRUE(socket_->Connect(HostName, listener.Port()));
    EXPECT_EQ(Receive(), "first");
    EXPECT_EQ(Receive(), "second");
    Send("after");
    EXPECT_EQ(server.get(), "after");
}

TEST_F(WindowsClient, RecordsAfterANewHandshakeHaveTheSizesOfItsSuite) {
    const LoopbackListener listener;
    auto server = std::async(std::launch::async, [&] {
        SessionCredentials streamCipher = identity_->Session();
        streamCipher.suites = {MBEDTLS_TLS_RSA_WITH_RC4_128_SHA};
        TlsPeer peer(listener.Accept(), TlsSession::Role::Server, streamCipher);
        peer.Handshake();
        const std::string first = peer.Suite();
        // A block cipher's records end in its padding as well as the MAC.
        peer.OfferSuites({MBEDTLS_TLS_RSA_WITH_AES_128_CBC_SHA});
        peer.Renegotiate();
        peer.Send("renegotiated");
        return std::tuple(first, peer.Suite(), peer.Receive());
    });
    socket_.emplace(NoAssociation, nullptr);
    socket_->SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
    ASSERT_TRUE(socket_->Connect(HostName, listener.Port()));
    EXPECT_EQ(Receive(), "renegotiated");
    Send("after");
    EXPECT_EQ(server.get(), std::tuple("TLS-RSA-WITH-RC4-128-SHA", "TLS-RSA-WITH-AES-128-CBC-SHA", "after"));
}

TEST_F(WindowsClient, AnAbortThatAnotherThreadSendsDuringANewHandshakeFollowsIt) {
    const LoopbackListener listener;
    std::promise<void> begun;
    const SessionCredentials credentials = identity_->Session();
    auto server = std::async(std::launch::async, [&] {
        TlsPeer peer(listener.Accept(), TlsSession::Role::Server, credentials);
        peer.Handshake();
        peer.Renegotiate(nullptr, [&] {
            begun.set_value();
            // Time for the abort to set out.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        return peer.Receive();
    });
    auto socket = std::make_unique<CSecureSocket>(NoAssociation, nullptr);
    ASSERT_TRUE(socket->Connect(HostName, listener.Port()));
    PduChannel channel(NoAssociation);
    channel.Attach(std::move(socket));
    auto receiver = std::async(std::launch::async, [&] { return ErrorOf([&] { channel.AwaitInput(); }); });
    ASSERT_EQ(begun.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    const AbortPDU abort{.source = 2, .reason = 6};
    channel.RequestAbort(abort);
    const std::vector<std::uint8_t> pdu = EncodeAbort(abort, NoAssociation);
    EXPECT_EQ(server.get(), std::string(pdu.begin(), pdu.end()));
    EXPECT_NE(receiver.get(), NoError);
}

using SecureServer = StandIn;

TEST_F(SecureServer, BeginsNoHandshakeForAClientsCertificateWithoutACertificateClassOfItsWordSize) {
    const CertificateContext certificate = ContextOf(identity_->Object());
    for (const auto& wordSize : MissingCertificateClasses()) {
        SCOPED_TRACE(NameOf(wordSize));
        InstallCertificateClass(wordSize);
        const LoopbackListener listener;
        const SessionCredentials credentials = client_->Session();
        auto client = std::async(std::launch::async, [&] {
            TlsPeer peer(listener.Connect(), TlsSession::Role::Client, credentials);
            try {
                peer.Handshake();
            } catch (const std::runtime_error&) {
                return false;
            }
            return true;
        });
        {
            CSecureSocket server(listener.Accept(), Make<Credentials>(TlsRole::Server, certificate), true);
            server.SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
            EXPECT_EQ(MessageOf([&] { server.Negotiate(); }), MissingClass);
        }
        EXPECT_FALSE(client.get()) << "the handshake was completed";
    }
}

TEST_F(SecureServer, ANewHandshakeThatTheClientAsksForComesBetweenItsRecordsIfTheClientStaysTheSame) {
    const struct {
        const char* what;
        bool needClientCertificate;
        const Identity* first;
        const Identity* then;
        Error error;
    } cases[] = {
        {"anonymous", false, nullptr, nullptr, NoError},
        {"the same certificate", true, &*client_, nullptr, NoError},
        {"another certificate", true, &*client_, &*usersOwn_, Error::TlsNegotiationFailed},
        {"another certificate of the same issuer and serial number", true, &*client_, &*clientsTwin_,
         Error::TlsNegotiationFailed},
    };
    const CertificateContext certificate = ContextOf(identity_->Object());
    for (const auto& [what, needClientCertificate, first, then, error] : cases) {
        SCOPED_TRACE(what);
        const LoopbackListener listener;
        const SessionCredentials anonymous{.lowestMinorVersion = MBEDTLS_SSL_MINOR_VERSION_1,
                                           .highestMinorVersion = MBEDTLS_SSL_MINOR_VERSION_1};
        const SessionCredentials earlier = first ? first->Session() : anonymous;
        const SessionCredentials later = then ? then->Session() : SessionCredentials{};
        auto client = std::async(std::launch::async, [&] {
            TlsPeer peer(listener.Connect(), TlsSession::Role::Client, earlier);
            peer.Handshake();
            peer.Send("first");
            peer.Renegotiate(then ? &later : nullptr);
            peer.Send("second");
        });
        CSecureSocket server(listener.Accept(), Make<Credentials>(TlsRole::Server, certificate), needClientCertificate);
        server.SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
        server.Negotiate();
        std::vector<std::uint8_t> buffer(100);
        const auto receive = [&] { return std::string(buffer.begin(), buffer.begin() + server.Receive(buffer)); };
        EXPECT_EQ(receive(), "first");
        std::string second;
        EXPECT_EQ(ErrorOf([&] { second = receive(); }), error);
        // A client that is refused may see the connection end at any point.
        if (error == NoError) {
            EXPECT_EQ(second, "second");
            client.get();
        }
    }
}

TEST_F(SecureServer, WhatAnotherThreadSendsWhileTheClientAsksForANewHandshakeArrivesWholeAndInOrder) {
    std::string sent(4 << 20, 0);
    std::ranges::generate(sent, [next = 0]() mutable { return static_cast<char>(++next % 251); });
    const LoopbackListener listener;
    const SessionCredentials credentials = identity_->Session();
    auto client = std::async(std::launch::async, [&] {
        TlsPeer peer(listener.Connect(), TlsSession::Role::Client, credentials);
        peer.Handshake();
        std::string received = peer.Receive();
        peer.AskForNewHandshake();
        while (received.size() < sent.size()) {
            received += peer.Receive();
        }
        peer.Send("received");
        return received;
    });
    CSecureSocket server(listener.Accept(), Make<Credentials>(TlsRole::Server, ContextOf(identity_->Object())), false);
    server.SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
    server.Negotiate();
    auto receiver = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> buffer(100);
        return std::string(buffer.begin(), buffer.begin() + server.Receive(buffer));
    });
    server.Send(std::vector<std::uint8_t>(sent.begin(), sent.end()));
    EXPECT_EQ(receiver.get(), "received");
    EXPECT_TRUE(client.get() == sent);
}

}  // namespace
}  // namespace halvane::test
