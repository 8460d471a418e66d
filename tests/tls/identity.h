#pragma once

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "tls/certificate_class.h"
#include "tls/tls_session.h"

namespace halvane::test {

/// A new key with its certificate, made by openssl. The files are in PEM form.
class Identity {
public:
    enum class Purpose { Authority, Server, Client };

    /// Without an issuer it signs itself. A server's name is its host name. The serial number, in hexadecimal, is
    /// random unless it is given.
    Identity(const std::string& name, Purpose purpose, const Identity* issuer = nullptr,
             const std::string& serialNumber = {});

    std::filesystem::path KeyFile() const { return folder_ / "key.pem"; }
    /// The certificate, and then those of the authorities between it and the root.
    std::filesystem::path ChainFile() const { return folder_ / "chain.pem"; }

    /// The certificate alone.
    OwnedCertificate Certificate() const;
    /// In hexadecimal, as the constructor takes it.
    std::string SerialNumber() const;
    /// A certificate object that leads to the private key.
    Value Object() const;
    /// For a TLS 1.0 session of this program's own.
    SessionCredentials Session() const;

    /// The certificate, with the way to its key, among the user's own while it lives.
    class InUsersStore {
    public:
        explicit InUsersStore(const Identity& identity);
        ~InUsersStore();
        InUsersStore(const InUsersStore&) = delete;
        InUsersStore& operator=(const InUsersStore&) = delete;

    private:
        const HCERTSTORE store_;
        PCCERT_CONTEXT stored_ = nullptr;
    };

private:
    OwnedCertificate WithKey() const;

    TempFolder folder_;
    bool isRoot_;
};

/// An authority that is among the user's trusted roots until the program ends. There is only the one, because Wine
/// reads the roots once, for the first chain that it builds.
const Identity& TrustedRoot();

}  // namespace halvane::test
