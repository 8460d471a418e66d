#include "tls/server_session.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/scope_exit.h"

namespace halvane::test {
namespace {

void Require(int result) {
    if (result != 0) {
        throw std::runtime_error("Mbed TLS failed with " + std::to_string(result));
    }
}

int RandomBytes(void*, unsigned char* bytes, std::size_t size) {
    std::random_device device;
    std::generate_n(bytes, size, std::ref(device));
    return 0;
}

ServerSession::Outcome OutcomeOf(int result) {
    switch (result) {
        case MBEDTLS_ERR_SSL_WANT_READ:
            return ServerSession::Outcome::NeedsMore;
        case MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY:
            return ServerSession::Outcome::Closed;
        default:
            return result < 0 ? ServerSession::Outcome::Failed : ServerSession::Outcome::Done;
    }
}

}  // namespace

ServerSession::ServerSession(const ServerCredentials& credentials, bool askForCertificate) {
    Require(mbedtls_x509_crt_parse_der(&certificate_, credentials.certificate.data(), credentials.certificate.size()));
    LoadKey(credentials.key);

    Require(mbedtls_ssl_config_defaults(&configuration_, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT));
    Require(mbedtls_ssl_conf_own_cert(&configuration_, &certificate_, &key_));
    mbedtls_ssl_conf_rng(&configuration_, &RandomBytes, nullptr);
    mbedtls_ssl_conf_min_version(&configuration_, MBEDTLS_SSL_MAJOR_VERSION_3, credentials.lowestMinorVersion);
    mbedtls_ssl_conf_max_version(&configuration_, MBEDTLS_SSL_MAJOR_VERSION_3, credentials.highestMinorVersion);
    mbedtls_ssl_conf_authmode(&configuration_,
                              askForCertificate ? MBEDTLS_SSL_VERIFY_OPTIONAL : MBEDTLS_SSL_VERIFY_NONE);
    mbedtls_ssl_conf_cbc_record_splitting(&configuration_, MBEDTLS_SSL_CBC_RECORD_SPLITTING_DISABLED);

    Require(mbedtls_ssl_setup(&connection_, &configuration_));
    mbedtls_ssl_set_bio(&connection_, this, &Write, &Read, nullptr);
}

ServerSession::Outcome ServerSession::Handshake(std::span<const std::uint8_t> record, Bytes& answer) {
    incoming_ = record;
    const int result = mbedtls_ssl_handshake(&connection_);
    answer = std::exchange(outgoing_, {});
    return OutcomeOf(result);
}

ServerSession::Outcome ServerSession::Decrypt(std::span<const std::uint8_t> record, Bytes& plain) {
    incoming_ = record;
    plain.resize(MBEDTLS_SSL_MAX_CONTENT_LEN);
    const int result = mbedtls_ssl_read(&connection_, plain.data(), plain.size());
    plain.resize(std::max(result, 0));
    return OutcomeOf(result);
}

ServerSession::Bytes ServerSession::Encrypt(std::span<const std::uint8_t> plain) {
    const int written = mbedtls_ssl_write(&connection_, plain.data(), plain.size());
    Bytes record = std::exchange(outgoing_, {});
    return std::cmp_equal(written, plain.size()) ? record : Bytes{};
}

OwnedCertificate ServerSession::ClientCertificate() const {
    const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    const ScopeExit close([&] { CertCloseStore(store, 0); });
    PCCERT_CONTEXT first = nullptr;
    for (const mbedtls_x509_crt* sent = mbedtls_ssl_get_peer_cert(&connection_); sent; sent = sent->next) {
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, sent->raw.p, sent->raw.len, CERT_STORE_ADD_ALWAYS,
                                         first ? nullptr : &first);
    }
    return OwnedCertificate(first);
}

void ServerSession::LoadKey(std::span<const std::uint8_t> blob) {
    RSAPUBKEY header;
    std::memcpy(&header, &blob[sizeof(BLOBHEADER)], sizeof header);
    const std::size_t primeSize = header.bitlen / 16;
    // The modulus comes first, then the two primes.
    const auto primes = blob.subspan(sizeof(BLOBHEADER) + sizeof header + 2 * primeSize);

    using BigNumber = Held<mbedtls_mpi, &mbedtls_mpi_init, &mbedtls_mpi_free>;
    BigNumber p;
    BigNumber q;
    BigNumber exponent;
    Require(mbedtls_mpi_read_binary_le(&p, primes.data(), primeSize));
    Require(mbedtls_mpi_read_binary_le(&q, primes.subspan(primeSize).data(), primeSize));
    Require(mbedtls_mpi_lset(&exponent, header.pubexp));
    Require(mbedtls_pk_setup(&key_, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)));
    Require(mbedtls_rsa_import(mbedtls_pk_rsa(key_), nullptr, &p, &q, nullptr, &exponent));
    Require(mbedtls_rsa_complete(mbedtls_pk_rsa(key_)));
}

int ServerSession::Write(void* session, const unsigned char* bytes, std::size_t size) {
    Bytes& outgoing = static_cast<ServerSession*>(session)->outgoing_;
    outgoing.insert(outgoing.end(), bytes, bytes + size);
    return static_cast<int>(size);
}

int ServerSession::Read(void* session, unsigned char* bytes, std::size_t size) {
    std::span<const std::uint8_t>& incoming = static_cast<ServerSession*>(session)->incoming_;
    if (incoming.empty()) {
        return MBEDTLS_ERR_SSL_WANT_READ;
    }
    size = std::min(size, incoming.size());
    std::copy_n(incoming.begin(), size, bytes);
    incoming = incoming.subspan(size);
    return static_cast<int>(size);
}

}  // namespace halvane::test
