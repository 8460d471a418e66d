#pragma once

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

}  // namespace halvane
