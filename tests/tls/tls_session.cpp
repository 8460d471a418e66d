#include "tls/tls_session.h"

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

TlsSession::Outcome OutcomeOf(int result) {
    switch (result) {
        case MBEDTLS_ERR_SSL_WANT_READ:
            return TlsSession::Outcome::NeedsMore;
        case MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY:
            return TlsSession::Outcome::Closed;
        default:
            return result < 0 ? TlsSession::Outcome::Failed : TlsSession::Outcome::Done;
    }
}

void LoadKey(std::span<const std::uint8_t> blob, mbedtls_pk_context& key) {
    RSAPUBKEY header;
    std::memcpy(&header, &blob[sizeof(BLOBHEADER)], sizeof header);
    const std::size_t primeSize = header.bitlen / 16;
    // The modulus comes first, then the two primes.
    const auto primes = blob.subspan(sizeof(BLOBHEADER) + sizeof header + 2 * primeSize);

    struct BigNumber : mbedtls_mpi {
        BigNumber() { mbedtls_mpi_init(this); }
        ~BigNumber() { mbedtls_mpi_free(this); }
    };
    BigNumber p;
    BigNumber q;
    BigNumber exponent;
    Require(mbedtls_mpi_read_binary_le(&p, primes.data(), primeSize));
    Require(mbedtls_mpi_read_binary_le(&q, primes.subspan(primeSize).data(), primeSize));
    Require(mbedtls_mpi_lset(&exponent, header.pubexp));
    Require(mbedtls_pk_setup(&key, mbedtls_pk_info_from_type(MBEDTLS_PK_RSA)));
    Require(mbedtls_rsa_import(mbedtls_pk_rsa(key), nullptr, &p, &q, nullptr, &exponent));
    Require(mbedtls_rsa_complete(mbedtls_pk_rsa(key)));
}

}  // namespace

TlsSession::TlsSession(Role role, const SessionCredentials& credentials, bool askForCertificate) : role_(role) {
    const bool isServer = role == Role::Server;
    Require(mbedtls_ssl_config_defaults(&configuration_, isServer ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                        MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT));
    if (!credentials.certificate.empty()) {
        Load(credentials, certificate_, key_);
        Require(mbedtls_ssl_conf_own_cert(&configuration_, &certificate_, &key_));
        hasCertificate_ = true;
    }
    mbedtls_ssl_conf_rng(&configuration_, &RandomBytes, nullptr);
    mbedtls_ssl_conf_min_version(&configuration_, MBEDTLS_SSL_MAJOR_VERSION_3, credentials.lowestMinorVersion);
    mbedtls_ssl_conf_max_version(&configuration_, MBEDTLS_SSL_MAJOR_VERSION_3, credentials.highestMinorVersion);
    // The caller judges the peer, as Schannel's do; a client's provider may do so itself.
    mbedtls_ssl_conf_authmode(&configuration_,
                              askForCertificate ? MBEDTLS_SSL_VERIFY_OPTIONAL : MBEDTLS_SSL_VERIFY_NONE);
    mbedtls_ssl_conf_cbc_record_splitting(&configuration_, MBEDTLS_SSL_CBC_RECORD_SPLITTING_DISABLED);
    // Only a list of suites that names RC4 can choose it.
    mbedtls_ssl_conf_arc4_support(&configuration_, MBEDTLS_SSL_ARC4_ENABLED);
    if (!credentials.suites.empty()) {
        OfferSuites(credentials.suites);
    }
    // Either end may ask for a new handshake; however long the other takes to begin it, records go on meanwhile.
    mbedtls_ssl_conf_renegotiation(&configuration_, MBEDTLS_SSL_RENEGOTIATION_ENABLED);
    mbedtls_ssl_conf_renegotiation_enforced(&configuration_, MBEDTLS_SSL_RENEGOTIATION_NOT_ENFORCED);

    Require(mbedtls_ssl_setup(&connection_, &configuration_));
    mbedtls_ssl_set_bio(&connection_, this, &Write, &Read, nullptr);
}

TlsSession::Outcome TlsSession::Handshake(std::span<const std::uint8_t> record, Bytes& answer) {
    incoming_ = record;
    // One step at a time, so that a client without a certificate can stop before it says so.
    int result = 0;
    while (!IsHandshakeOver() && result == 0) {
        if (role_ == Role::Client && connection_.state == MBEDTLS_SSL_CLIENT_CERTIFICATE && connection_.client_auth &&
            !hasCertificate_ && !std::exchange(hasAskedForCertificate_, true)) {
            answer = std::exchange(outgoing_, {});
            return Outcome::NeedsCertificate;
        }
        result = mbedtls_ssl_handshake_step(&connection_);
    }
    answer = std::exchange(outgoing_, {});
    if (IsHandshakeOver()) {
        hasAskedForCertificate_ = false;
    }
    return OutcomeOf(result);
}

void TlsSession::UseCertificate(const SessionCredentials& credentials) {
    if (!connection_.handshake) {
        throw std::logic_error("a certificate for a handshake, with none under way");
    }
    Load(credentials, handshakeCertificate_, handshakeKey_);
    chosen_ = {.cert = &handshakeCertificate_, .key = &handshakeKey_, .next = nullptr};
    // The pair that the handshake has chosen comes before the configuration's, though Mbed TLS gives only a server the
    // means to choose one.
    connection_.handshake->key_cert = &chosen_;
}

void TlsSession::OfferSuites(std::vector<int> suites) {
    suites_ = std::move(suites);
    suites_.push_back(0);
    mbedtls_ssl_conf_ciphersuites(&configuration_, suites_.data());
}

std::string TlsSession::Suite() const {
    const char* name = mbedtls_ssl_get_ciphersuite(&connection_);
    return name ? name : "";
}

std::size_t TlsSession::RecordExpansion() const {
    return std::max(mbedtls_ssl_get_record_expansion(&connection_), 0);
}

TlsSession::Outcome TlsSession::Decrypt(std::span<const std::uint8_t> record, Bytes& plain, Bytes& answer) {
    incoming_ = record;
    plain.resize(MBEDTLS_SSL_MAX_CONTENT_LEN);
    const int result = mbedtls_ssl_read(&connection_, plain.data(), plain.size());
    plain.resize(std::max(result, 0));
    answer = std::exchange(outgoing_, {});
    if (result == MBEDTLS_ERR_SSL_WANT_READ && connection_.renego_status == MBEDTLS_SSL_RENEGOTIATION_IN_PROGRESS) {
        return Outcome::Renegotiating;
    }
    return OutcomeOf(result);
}

TlsSession::Bytes TlsSession::Encrypt(std::span<const std::uint8_t> plain) {
    const int written = mbedtls_ssl_write(&connection_, plain.data(), plain.size());
    Bytes record = std::exchange(outgoing_, {});
    return std::cmp_equal(written, plain.size()) ? record : Bytes{};
}

TlsSession::Bytes TlsSession::AskForNewHandshake() {
    incoming_ = {};
    const int result = mbedtls_ssl_renegotiate(&connection_);
    Bytes request = std::exchange(outgoing_, {});
    return result == 0 || result == MBEDTLS_ERR_SSL_WANT_READ ? request : Bytes{};
}

TlsSession::Bytes TlsSession::CloseNotify() {
    mbedtls_ssl_close_notify(&connection_);
    return std::exchange(outgoing_, {});
}

OwnedCertificate TlsSession::PeerCertificate() const {
    const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    const ScopeExit close([&] { CertCloseStore(store, 0); });
    PCCERT_CONTEXT first = nullptr;
    for (const mbedtls_x509_crt* sent = mbedtls_ssl_get_peer_cert(&connection_); sent; sent = sent->next) {
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, sent->raw.p, sent->raw.len, CERT_STORE_ADD_ALWAYS,
                                         first ? nullptr : &first);
    }
    return OwnedCertificate(first);
}

void TlsSession::Load(const SessionCredentials& credentials, Certificate& certificate, Key& key) {
    mbedtls_x509_crt_free(&certificate);
    mbedtls_x509_crt_init(&certificate);
    mbedtls_pk_free(&key);
    mbedtls_pk_init(&key);
    Require(mbedtls_x509_crt_parse_der(&certificate, credentials.certificate.data(), credentials.certificate.size()));
    LoadKey(credentials.key, key);
}

int TlsSession::Write(void* session, const unsigned char* bytes, std::size_t size) {
    Bytes& outgoing = static_cast<TlsSession*>(session)->outgoing_;
    outgoing.insert(outgoing.end(), bytes, bytes + size);
    return static_cast<int>(size);
}

int TlsSession::Read(void* session, unsigned char* bytes, std::size_t size) {
    std::span<const std::uint8_t>& incoming = static_cast<TlsSession*>(session)->incoming_;
    if (incoming.empty()) {
        return MBEDTLS_ERR_SSL_WANT_READ;
    }
    size = std::min(size, incoming.size());
    std::copy_n(incoming.begin(), size, bytes);
    incoming = incoming.subspan(size);
    return static_cast<int>(size);
}

}  // namespace halvane::test
