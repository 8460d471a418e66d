#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <mbedtls/ssl.h>

#include "tls/certificate_class.h"

namespace halvane::test {

/// What a server needs for its handshakes.
struct ServerCredentials {
    std::vector<std::uint8_t> certificate;
    /// A PRIVATEKEYBLOB.
    std::vector<std::uint8_t> key;
    /// TLS 1.0 is version 3.1.
    int lowestMinorVersion = 0;
    int highestMinorVersion = 0;
};

/// The server's end of one TLS connection, through Mbed TLS. It takes whole records and knows no socket.
class ServerSession {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Outcome { NeedsMore, Done, Closed, Failed };

    /// A client's certificate may be asked for, but as with Schannel it is the caller who must insist and judge.
    ServerSession(const ServerCredentials& credentials, bool askForCertificate);

    Outcome Handshake(std::span<const std::uint8_t> record, Bytes& answer);
    Outcome Decrypt(std::span<const std::uint8_t> record, Bytes& plain);
    /// One record; empty on failure.
    Bytes Encrypt(std::span<const std::uint8_t> plain);

    /// Null if the client sent none. The rest of what it sent is in the certificate's store.
    OwnedCertificate ClientCertificate() const;

private:
    template <class T, void (*Initialise)(T*), void (*Free)(T*)>
    struct Held : T {
        Held() { Initialise(this); }
        ~Held() { Free(this); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };

    void LoadKey(std::span<const std::uint8_t> blob);
    static int Write(void* session, const unsigned char* bytes, std::size_t size);
    static int Read(void* session, unsigned char* bytes, std::size_t size);

    // Mbed TLS is built without locks, so sessions share nothing.
    Held<mbedtls_x509_crt, &mbedtls_x509_crt_init, &mbedtls_x509_crt_free> certificate_;
    Held<mbedtls_pk_context, &mbedtls_pk_init, &mbedtls_pk_free> key_;
    Held<mbedtls_ssl_config, &mbedtls_ssl_config_init, &mbedtls_ssl_config_free> configuration_;
    Held<mbedtls_ssl_context, &mbedtls_ssl_init, &mbedtls_ssl_free> connection_;
    std::span<const std::uint8_t> incoming_;
    Bytes outgoing_;
};

}  // namespace halvane::test
