#include "net/secure_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/error.h"
#include "frame/log.h"
#include "support/network.h"
#include "tls/identity.h"

// The client's side of the record layer, against Python's ssl module.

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

}  // namespace
}  // namespace halvane::test
