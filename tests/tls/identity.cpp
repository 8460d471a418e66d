/*
 * Makes keys and certificates with the openssl program and turns them into the forms that the
 * tests need. The constructor writes a key file and a chain file into the identity's own folder,
 * and the other methods convert those files anew on each call: to a bare context, to one linked to
 * a key in a CryptoAPI container, to a host's object or to raw session credentials. TrustedRoot
 * and InUsersStore also put certificates into system stores and take them out again at the end of
 * their lives.
 */
#include "tls/identity.h"

#include <ranges>
#include <stdexcept>

#include "platform/format.h"
#include "platform/scope_exit.h"
#include "support/peer.h"

namespace halvane::test {
namespace {

// Must directly follow the Win32 call it judges, because the error thrown is the thread's last one
// and another call could overwrite it.
void Require(bool succeeded) {
    if (!succeeded) {
        ThrowLastError();
    }
}

// Takes its own copy of the arguments, to put the program's name in front. Any status but zero
// throws with openssl's output.
void RunOpenSsl(PeerCommand arguments) {
    arguments.insert(arguments.begin(), "openssl");
    if (const PeerResult result = RunPeer(arguments); result.status != 0) {
        throw std::runtime_error("openssl failed:\n" + result.output);
    }
}

// These usages decide who is admitted: a server's certificate does not pass as a client's. The
// server's name goes into subjectAltName, where clients look for the host name.
PeerCommand Extensions(const std::string& name, Identity::Purpose purpose) {
    switch (purpose) {
        case Identity::Purpose::Authority:
            return {"-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=keyCertSign"};
        case Identity::Purpose::Server:
            return {"-addext", "extendedKeyUsage=serverAuth", "-addext", "subjectAltName=DNS:" + name};
        default:
            return {"-addext", "extendedKeyUsage=clientAuth"};
    }
}

/// The container goes with the Wine prefix of the run.
void StoreKey(const std::wstring& container, const std::vector<std::uint8_t>& blob) {
    HCRYPTPROV provider = 0;
    // Opens the container if it exists and creates it otherwise, since CRYPT_NEWKEYSET alone fails
    // the second time WithKey is called for the same identity.
    Require(CryptAcquireContextW(&provider, container.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0) ||
            CryptAcquireContextW(&provider, container.c_str(), MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET));
    const ScopeExit release([&] { CryptReleaseContext(provider, 0); });
    HCRYPTKEY key = 0;
    Require(CryptImportKey(provider, blob.data(), blob.size(), 0, CRYPT_EXPORTABLE, &key));
    // Ends the handle only; the imported key stays in the container.
    CryptDestroyKey(key);
}

using StoredCertificate = Owner<PCCERT_CONTEXT, &CertDeleteCertificateFromStore>;

StoredCertificate AddToRoots(PCCERT_CONTEXT certificate) {
    const HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT");
    Require(roots);
    const ScopeExit close([&] { CertCloseStore(roots, 0); });
    PCCERT_CONTEXT stored = nullptr;
    // CERT_STORE_ADD_NEW fails if the certificate is already there. The context it returns is the
    // store's own copy, which is the one that must be deleted later.
    Require(CertAddCertificateContextToStore(roots, certificate, CERT_STORE_ADD_NEW, &stored));
    CertControlStore(roots, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    return StoredCertificate(stored);
}

}  // namespace

Identity::Identity(const std::string& name, Purpose purpose, const Identity* issuer, const std::string& serialNumber)
    : isRoot_(!issuer) {
    PeerCommand request = Extensions(name, purpose);
    // The empty configuration keeps a system's defaults out, so the extensions are those given
    // here. Without an issuer the certificate is signed with its own key.
    request.insert(request.begin(), {"req", "-x509", "-config", "/dev/null", "-newkey", "rsa:2048", "-noenc", "-subj",
                                     "/CN=" + name, "-keyout", KeyFile(), "-out", ChainFile()});
    if (issuer) {
        request.insert(request.end(), {"-CA", issuer->ChainFile(), "-CAkey", issuer->KeyFile()});
    }
    if (!serialNumber.empty()) {
        // The prefix makes openssl read the number as hexadecimal, so "10" stands for sixteen.
        request.insert(request.end(), {"-set_serial", "0x" + serialNumber});
    }
    RunOpenSsl(request);
    // A peer already has the root but not an authority below it. So the workstation's file holds
    // its own certificate followed by the department's, while one signed by the root holds a
    // single certificate.
    if (issuer && !issuer->isRoot_) {
        WriteText(ChainFile(), ReadText(ChainFile()) + ReadText(issuer->ChainFile()));
    }
}

OwnedCertificate Identity::Certificate() const {
    // Reads the first certificate in the file, which is the identity's own even when an issuer's
    // follows.
    RunOpenSsl({"x509", "-in", ChainFile(), "-outform", "DER", "-out", folder_ / "certificate.der"});
    const std::vector<std::uint8_t> encoded = ReadBytes(folder_ / "certificate.der");
    OwnedCertificate certificate(CertCreateCertificateContext(X509_ASN_ENCODING, encoded.data(), encoded.size()));
    Require(certificate != nullptr);
    return certificate;
}

std::string Identity::SerialNumber() const {
    const OwnedCertificate certificate = Certificate();
    const CRYPT_INTEGER_BLOB& number = certificate->pCertInfo->SerialNumber;
    std::string text;
    // CryptoAPI keeps it with its least significant byte first.
    for (const std::uint8_t byte : std::span(number.pbData, number.cbData) | std::views::reverse) {
        // Two digits for each byte, so the stored bytes 34 12 become "1234" and a byte of 5
        // becomes "05".
        text += Format("%02X", byte);
    }
    return text;
}

OwnedCertificate Identity::WithKey() const {
    RunOpenSsl({"rsa", "-in", KeyFile(), "-outform", "MSBLOB", "-out", folder_ / "key.blob"});
    // Each identity has a folder of its own, so the folder's name also keeps their key containers
    // apart.
    std::wstring container = folder_.Path().filename().wstring();
    StoreKey(container, ReadBytes(folder_ / "key.blob"));

    std::wstring provider = MS_ENHANCED_PROV_W;
    // Says where the key lies and does not contain it. Container, provider and type must be those
    // that StoreKey used, or the key is not found.
    const CRYPT_KEY_PROV_INFO place{.pwszContainerName = container.data(),
                                    .pwszProvName = provider.data(),
                                    .dwProvType = PROV_RSA_FULL,
                                    .dwKeySpec = AT_KEYEXCHANGE};
    OwnedCertificate certificate = Certificate();
    Require(CertSetCertificateContextProperty(certificate.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &place));
    return certificate;
}

Value Identity::Object() const {
    // The temporary context is freed after this, but the object has its own reference to the same
    // context and so keeps the link to the key.
    return CertificateObject(WithKey().get());
}

// Needs no key container: certificate and key are handed over as bytes. Lowest and highest version
// are equal, which pins the session to TLS 1.0.
SessionCredentials Identity::Session() const {
    RunOpenSsl({"rsa", "-in", KeyFile(), "-outform", "MSBLOB", "-out", folder_ / "key.blob"});
    const OwnedCertificate certificate = Certificate();
    return {.certificate = {certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded},
            .key = ReadBytes(folder_ / "key.blob"),
            .lowestMinorVersion = MBEDTLS_SSL_MINOR_VERSION_1,
            .highestMinorVersion = MBEDTLS_SSL_MINOR_VERSION_1};
}

Identity::InUsersStore::InUsersStore(const Identity& identity) : store_(CertOpenSystemStoreW(0, L"MY")) {
    Require(store_);
    // Replaces an equal certificate that is already there instead of failing. The store's copy
    // goes to stored_ for the destructor to delete.
    Require(
        CertAddCertificateContextToStore(store_, identity.WithKey().get(), CERT_STORE_ADD_REPLACE_EXISTING, &stored_));
    CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
}

Identity::InUsersStore::~InUsersStore() {
    // Also frees the context, even when the deletion fails, so stored_ must not be used or freed
    // after this.
    CertDeleteCertificateFromStore(stored_);
    CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store_, 0);
}

const Identity& TrustedRoot() {
    static const Identity root("Trusted root", Identity::Purpose::Authority);
    // Declared after root and so destroyed before it, which takes the certificate out of the store
    // when the program ends. Both are made once, on the first call.
    static const StoredCertificate trust = AddToRoots(root.Certificate().get());
    return root;
}

}  // namespace halvane::test
