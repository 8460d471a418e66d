#include "tls/certificate_class.h"

#include <array>
#include <string>

#include "com/class_factory.h"
#include "net/cert_context.h"

namespace halvane::test {
namespace {

constexpr const wchar_t* ClassId = L"{5D0C7B52-8E1A-4C63-9F47-2B6A1D93E0C8}";
const std::wstring ClassKey = std::wstring(L"CLSID\\") + ClassId;

class Certificate final : public ComObject<IDispatch> {
public:
    explicit Certificate(PCCERT_CONTEXT certificate = nullptr) : context_(*this, certificate) {}

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        *ids = DISPID_VALUE;
        return lstrcmpiW(*names, L"SubjectName") == 0 ? S_OK : DISP_E_UNKNOWNNAME;
    }

    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        if (!context_.held) {
            return E_UNEXPECTED;
        }
        std::array<wchar_t, 256> name{};
        CertNameToStrW(X509_ASN_ENCODING, &context_.held->pCertInfo->Subject, CERT_X500_NAME_STR, name.data(),
                       name.size());
        *result = Variant(name.data()).Detach();
        return S_OK;
    }

private:
    struct ContextPart final : InterfacePart<ICertContext> {
        ContextPart(IUnknown& owner, PCCERT_CONTEXT certificate)
            : InterfacePart(owner), held(CertDuplicateCertificateContext(certificate)) {}

        STDMETHODIMP get_CertContext(PCCERT_CONTEXT* certificate) override {
            *certificate = CertDuplicateCertificateContext(held.get());
            return held ? S_OK : E_UNEXPECTED;
        }

        STDMETHODIMP put_CertContext(PCCERT_CONTEXT certificate) override {
            held.reset(CertDuplicateCertificateContext(certificate));
            return held ? S_OK : E_INVALIDARG;
        }

        STDMETHODIMP FreeContext(PCCERT_CONTEXT certificate) override {
            return CertFreeCertificateContext(certificate) ? S_OK : E_INVALIDARG;
        }

        OwnedCertificate held;
    };

    IUnknown* FindInterface(REFIID id) override { return id == IID_ICertContext ? &context_ : nullptr; }

    ContextPart context_;
};

void SetClassesValue(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, text.c_str(), size);
    Check(HRESULT_FROM_WIN32(status));
}

}  // namespace

// CoRegisterClassObject would serve one apartment only, and each association has a thread of its own. So the program
// names itself as the class's in-process server.
CertificateClass::CertificateClass() {
    std::array<wchar_t, MAX_PATH> program{};
    GetModuleFileNameW(nullptr, program.data(), program.size());
    SetClassesValue(ClassKey + L"\\InprocServer32", nullptr, program.data());
    SetClassesValue(ClassKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
    SetClassesValue(std::wstring(CertificateProgId) + L"\\CLSID", nullptr, ClassId);
}

CertificateClass::~CertificateClass() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, CertificateProgId);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey.c_str());
}

Value CertificateObject(PCCERT_CONTEXT certificate) {
    return Variant(Make<Certificate>(certificate));
}

}  // namespace halvane::test

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID id, void** result) {
    using namespace halvane;
    return Make<ClassFactory>([] { return Make<test::Certificate>(); })->QueryInterface(id, result);
}
