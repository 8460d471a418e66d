#pragma once

#include <cstddef>

namespace halvane::test {

/// A stand-in for Windows' Schannel, which speaks real TLS through Mbed TLS. While it lives, the function table that
/// Secur32 hands out sends it every server's calls, since Wine's Schannel has no server side. Clients' calls go to
/// Wine's Schannel, unless a StandInClients lives when their credentials are made. As Schannel's, the stand-in's
/// DecryptMessage returns SEC_I_RENEGOTIATE when the peer asks for a new handshake, and the next call of a handshake
/// goes on with it. Until that handshake is over EncryptMessage refuses, and the stream sizes are those of the suite
/// that the last handshake chose. Its suites are Mbed TLS's and one of RC4.
class StandInProvider {
public:
    StandInProvider();
    ~StandInProvider();
    StandInProvider(const StandInProvider&) = delete;
    StandInProvider& operator=(const StandInProvider&) = delete;

    /// The credentials, contexts and tokens that have been handed out and not given back.
    static std::size_t Outstanding();
};

/// While it lives, clients' new credentials are the stand-in's too. Its client does what Windows' does and Wine's does
/// not:
/// - Unless its credentials say SCH_CRED_NO_DEFAULT_CREDS, it shows a server that asks for a certificate one from the
///   user's store; without that, and without a certificate of the credentials' own, InitializeSecurityContext returns
///   SEC_I_INCOMPLETE_CREDENTIALS once, and expects the same input again.
/// - It checks the server's certificate itself, unless its credentials say SCH_CRED_MANUAL_CRED_VALIDATION or the
///   first call to InitializeSecurityContext says ISC_REQ_MANUAL_CRED_VALIDATION. Its check knows a server only by
///   the host names in its certificate, so one reached by its address fails.
class StandInClients {
public:
    StandInClients();
    ~StandInClients();
    StandInClients(const StandInClients&) = delete;
    StandInClients& operator=(const StandInClients&) = delete;
};

}  // namespace halvane::test
