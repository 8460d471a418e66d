#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/certificate.h"
#include "net/security_provider.h"
#include "platform/critical_section.h"

namespace halvane {

/// One TLS session as the system's provider keeps it: bytes in and bytes out, with no socket. Once the handshake is
/// over, one thread may encrypt while another decrypts.
class SecurityContext {
public:
    explicit SecurityContext(SmartPtr<Credentials> credentials) : credentials_(std::move(credentials)) {}
    ~SecurityContext();
    SecurityContext(const SecurityContext&) = delete;
    SecurityContext& operator=(const SecurityContext&) = delete;

    // The handshake. A step takes what it has used off the front of `received`.

    struct Step {
        SECURITY_STATUS status;
        /// For the peer. After a failure it is an alert.
        std::vector<std::uint8_t> token;
    };

    Step BeginAsClient(std::string host);
    Step ContinueAsClient(std::span<std::uint8_t>& received);
    Step ContinueAsServer(std::span<std::uint8_t>& received, bool needClientCertificate);

    /// Raises `failureFormat`, filled with the status, when the peer has shown none.
    CertificateContext RemoteCertificate(std::string_view failureFormat);

    /// Has to succeed before anything is encrypted.
    bool QueryStreamSizes();

    // Records

    /// Appends as many records as the text needs.
    void Encrypt(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& records);

    struct Record {
        enum Kind {
            Text,
            /// Nothing has been taken.
            Incomplete,
            /// The peer asks for a new handshake, which the next step of one begins with what is left of `received`.
            NewHandshake,
        };
        Kind kind;
        std::span<const std::uint8_t> text;
    };

    /// Takes the first record off `received`, and decrypts it in place.
    Record Decrypt(std::span<std::uint8_t>& received);

    /// The alert with which a client ends the session; empty when the provider gives none.
    std::vector<std::uint8_t> CloseNotify();

private:
    Step Initialise(char* host, SecBufferDesc* input);
    template <class Call>
    Step RunStep(Call call);

    const SmartPtr<Credentials> credentials_;
    CriticalSection lock_;
    std::optional<CtxtHandle> handle_;
    SecPkgContext_StreamSizes sizes_{};
};

}  // namespace halvane
