#pragma once

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "tls/certificate_class.h"

namespace halvane::test {

/// A new key with its certificate, made by openssl. The files are in PEM form.
class Identity {
public:
    enum class Purpose { Authority, Server, Client };

    /// Without an issuer it signs itself. A server's name is its host name.
    Identity(const std::string& name, Purpose purpose, const Identity* issuer = nullptr);

    std::filesystem::path KeyFile() const { return folder_ / "key.pem"; }
    /// The certificate, and then those of the authorities between it and the root.
    std::filesystem::path ChainFile() const { return folder_ / "chain.pem"; }

    /// The certificate alone.
    OwnedCertificate Certificate() const;
    /// A certificate object that leads to the private key.
    Value Object() const;

private:
    TempFolder folder_;
    bool isRoot_;
};

/// An authority that is among the user's trusted roots until the program ends. There is only the one, because Wine
/// reads the roots once, for the first chain that it builds.
const Identity& TrustedRoot();

}  // namespace halvane::test
