#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <mbedtls/ssl.h>
#include <mbedtls/ssl_internal.h>

#include "tls/certificate_class.h"

namespace halvane::test {

/// What one end brings to its handshakes.
struct SessionCredentials {
    /// Encoded; empty for a client without one.
    std::vector<std::uint8_t> certificate;
    /// A PRIVATEKEYBLOB, with the certificate.
    std::vector<std::uint8_t> key;
    /// TLS 1.0 is version 3.1.
    int lowestMinorVersion = 0;
    int highestMinorVersion = 0;
    /// Mbed TLS's numbers of the cipher suites that a handshake may agree on, the first preferred; none for its own.
    std::vector<int> suites;
};

/// One end of a TLS connection, through Mbed TLS. It takes whole records and knows no socket. Either end may ask for a
/// new handshake once the first is over.
class TlsSession {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Role { Client, Server };
    enum class Outcome {
        NeedsMore,
        Done,
        Closed,
        Failed,
        /// A client has no certificate for a server that asks for one. The next step goes on without, unless
        /// UseCertificate has given one.
        NeedsCertificate,
        /// From Decrypt: a new handshake has begun, which Handshake goes on with.
        Renegotiating,
    };

    /// A server may ask for a client's certificate, but as with Schannel it is the caller who must insist and judge.
    TlsSession(Role role, const SessionCredentials& credentials, bool askForCertificate = false);
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    /// Takes one record, or none for a client's first step. `answer` gets what is for the peer.
    Outcome Handshake(std::span<const std::uint8_t> record, Bytes& answer);
    bool IsHandshakeOver() const { return connection_.state == MBEDTLS_SSL_HANDSHAKE_OVER; }
    bool IsClient() const { return role_ == Role::Client; }
    /// A client's certificate for the rest of this handshake.
    void UseCertificate(const SessionCredentials& credentials);
    /// For the handshakes that begin from now on, as SessionCredentials::suites.
    void OfferSuites(std::vector<int> suites);
    /// The name of the suite that protects the records; empty before the first handshake is over.
    std::string Suite() const;
    /// What the suite of the records that this end sends adds to their text, the header included.
    std::size_t RecordExpansion() const;

    /// A new handshake's first steps go to `answer`.
    Outcome Decrypt(std::span<const std::uint8_t> record, Bytes& plain, Bytes& answer);
    /// One record; empty on failure.
    Bytes Encrypt(std::span<const std::uint8_t> plain);
    /// What asks the peer for a new handshake: a client's hello, or a server's request for one.
    Bytes AskForNewHandshake();
    Bytes CloseNotify();

    /// Null if the peer sent none. The rest of what it sent is in the certificate's store.
    OwnedCertificate PeerCertificate() const;

private:
    template <class T, void (*Initialise)(T*), void (*Free)(T*)>
    struct Held : T {
        Held() { Initialise(this); }
        ~Held() { Free(this); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };
    using Certificate = Held<mbedtls_x509_crt, &mbedtls_x509_crt_init, &mbedtls_x509_crt_free>;
    using Key = Held<mbedtls_pk_context, &mbedtls_pk_init, &mbedtls_pk_free>;

    static void Load(const SessionCredentials& credentials, Certificate& certificate, Key& key);
    static int Write(void* session, const unsigned char* bytes, std::size_t size);
    static int Read(void* session, unsigned char* bytes, std::size_t size);

    const Role role_;
    // Mbed TLS is built without locks, so sessions share nothing.
    Certificate certificate_;
    Key key_;
    bool hasCertificate_ = false;
    /// For one handshake.
    Certificate handshakeCertificate_;
    Key handshakeKey_;
    mbedtls_ssl_key_cert chosen_{};
    /// NeedsCertificate has been told in this handshake.
    bool hasAskedForCertificate_ = false;
    Held<mbedtls_ssl_config, &mbedtls_ssl_config_init, &mbedtls_ssl_config_free> configuration_;
    Held<mbedtls_ssl_context, &mbedtls_ssl_init, &mbedtls_ssl_free> connection_;
    std::span<const std::uint8_t> incoming_;
    Bytes outgoing_;
    /// As Mbed TLS reads them, with 0 at the end.
    std::vector<int> suites_;
};

}  // namespace halvane::test
