#pragma once

#include <cstddef>
#include <utility>

#include "platform/handle.h"
#include "platform/win32.h"

#include <wincrypt.h>

namespace halvane {

constexpr const wchar_t* CertificateProgId = L"CAPICOM.Certificate.2";

constexpr IID IID_ICertContext{0x9E7D3477, 0x4F63, 0x423E, {0x8A, 0x45, 0xE1, 0x3B, 0x2B, 0xB8, 0x51, 0xA2}};

/// The way from a CAPICOM certificate object to its CryptoAPI context. CAPICOM declares a context as a `long`, which in
/// the 32 bits for which it was made is passed as a pointer is.
struct ICertContext : IUnknown {
    /// Gives a reference, which goes back through FreeContext.
    virtual HRESULT STDMETHODCALLTYPE get_CertContext(PCCERT_CONTEXT* context) = 0;
    /// The object takes a reference of its own.
    virtual HRESULT STDMETHODCALLTYPE put_CertContext(PCCERT_CONTEXT context) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeContext(PCCERT_CONTEXT context) = 0;
};

/// A CryptoAPI certificate context. Each copy holds a reference of its own, and unlike a host's certificate object it
/// may be copied, used and dropped on any thread.
class CertificateContext {
public:
    CertificateContext() = default;
    CertificateContext(std::nullptr_t) {}
    /// Takes over a reference that the caller owns.
    explicit CertificateContext(PCCERT_CONTEXT owned) : context_(owned) {}

    CertificateContext(const CertificateContext& other)
        : context_(other ? CertDuplicateCertificateContext(other.get()) : nullptr) {}
    CertificateContext(CertificateContext&&) noexcept = default;
    CertificateContext& operator=(CertificateContext other) noexcept {
        std::swap(context_, other.context_);
        return *this;
    }

    PCCERT_CONTEXT get() const { return context_.get(); }
    const CERT_CONTEXT& operator*() const { return *context_; }
    const CERT_CONTEXT* operator->() const { return context_.get(); }
    explicit operator bool() const { return context_ != nullptr; }

private:
    Owner<PCCERT_CONTEXT, &CertFreeCertificateContext> context_;
};

}  // namespace halvane
