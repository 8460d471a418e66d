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

    /// Has to succeed after every handshake before anything is encrypted: a new handshake may choose a suite whose
    /// records have parts of other sizes.
    bool QueryStreamSizes();
    /// From the peer's request for a new handshake until QueryStreamSizes has succeeded after it, records wait: as
    /// Microsoft's documentation of renegotiation has it, the session goes on "as though creating a new connection".
    bool HasStreamSizes();

    // Records

    /// Appends as many records as the text needs. False, with nothing appended, while records wait for the sizes.
    bool Encrypt(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& records);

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

    /// The alert with which a client ends the session, which is empty when the provider gives none. False as Encrypt.
    bool CloseNotify(std::vector<std::uint8_t>& alert);

private:
    Step Initialise(char* host, SecBufferDesc* input);
    template <class Call>
    Step RunStep(Call call);

    const SmartPtr<Credentials> credentials_;
    CriticalSection lock_;
    std::optional<CtxtHandle> handle_;
    std::optional<SecPkgContext_StreamSizes> sizes_;
};

}  // namespace halvane
