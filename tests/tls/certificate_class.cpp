/*
 * Lets COM create certificate objects from this very program and records how they are used. The
 * CertificateClass constructor writes the registry entries, COM then calls the exported
 * DllGetClassObject, and its factory makes empty objects that are filled through put_CertContext;
 * CertificateObject makes filled ones without the registry. The objects share one CallRecord, in
 * which they count themselves and note calls from foreign threads, and the static members of
 * CertificateClass read it.
 */
#include "tls/certificate_class.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "com/class_factory.h"
#include "net/cert_context.h"
#include "platform/critical_section.h"
#include "platform/format.h"

namespace halvane::test {
namespace {

constexpr const wchar_t* ClassId = L"{5D0C7B52-8E1A-4C63-9F47-2B6A1D93E0C8}";
const std::wstring ClassKey = std::wstring(L"CLSID\\") + ClassId;

// Shared by objects on many threads. The lock guards strayCalls; liveObjects is atomic and is read
// without it.
struct CallRecord {
    CriticalSection lock;
    std::vector<std::string> strayCalls;
    std::atomic<long> liveObjects = 0;
};

CallRecord& Record() {
    // Never destroyed: an object that outlives the tests may still be released while the program ends.
    static CallRecord& record = *new CallRecord;
    return record;
}

/// An apartment-threaded object, as a host's are. It does not refuse a call from another thread, since the host's
/// would not either; it crashes or corrupts the heap some time later.
class Certificate final : public IDispatch {
public:
    // The part gets a reference to an object still under construction, which is sound because it
    // only stores it. A null certificate gives an empty object.
    explicit Certificate(PCCERT_CONTEXT certificate = nullptr) : context_(*this, certificate) {
        ++Record().liveObjects;
    }
    ~Certificate() { --Record().liveObjects; }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;

    // Requests through either interface end here, so both give the same IUnknown, as COM's rule of
    // identity demands. A stray request that succeeds leaves two notes, one for QueryInterface and
    // one for the AddRef inside it.
    STDMETHODIMP QueryInterface(REFIID id, void** result) override {
        Note("QueryInterface");
        IUnknown* found = nullptr;
        if (id == IID_IUnknown || id == IID_IDispatch) {
            found = this;
        } else if (id == IID_ICertContext) {
            found = &context_;
        }
        *result = found;
        if (!found) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() override {
        Note("AddRef");
        return ++references_;
    }

    // The note comes before the decrement, since the object may be gone after it. For the same
    // reason the count is returned from a local.
    STDMETHODIMP_(ULONG) Release() override {
        Note("Release");
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // Looks at the first name only and ignores case, so "subjectname" is found as well.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        Note("GetIDsOfNames");
        *ids = DISPID_VALUE;
        return lstrcmpiW(*names, L"SubjectName") == 0 ? S_OK : DISP_E_UNKNOWNNAME;
    }

    // Ignores the member's number because there is just one member. An empty object has no subject
    // to give and fails.
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
        Note("Invoke");
        if (!context_.held) {
            return E_UNEXPECTED;
        }
        // Room for 255 characters and the terminator; CertNameToStrW cuts a longer name short. A
        // server made for localhost gives "CN=localhost".
        std::array<wchar_t, 256> name{};
        CertNameToStrW(X509_ASN_ENCODING, &context_.held->pCertInfo->Subject, CERT_X500_NAME_STR, name.data(),
                       name.size());
        *result = Variant(name.data()).Detach();
        return S_OK;
    }

private:
    // The second interface as a member with no count of its own. It forwards to the owner, so a
    // reference to either interface keeps the whole object alive.
    struct ContextPart final : ICertContext {
        ContextPart(Certificate& object, PCCERT_CONTEXT certificate)
            : owner(object), held(CertDuplicateCertificateContext(certificate)) {}

        STDMETHODIMP QueryInterface(REFIID id, void** result) override { return owner.QueryInterface(id, result); }
        STDMETHODIMP_(ULONG) AddRef() override { return owner.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner.Release(); }

        // The caller gets a reference of its own and must free it, for instance through
        // FreeContext; the object's stays untouched.
        STDMETHODIMP get_CertContext(PCCERT_CONTEXT* certificate) override {
            owner.Note("get_CertContext");
            *certificate = CertDuplicateCertificateContext(held.get());
            return held ? S_OK : E_UNEXPECTED;
        }

        // Takes a further reference, so the caller keeps and frees its own. Null empties the
        // object and reports E_INVALIDARG.
        STDMETHODIMP put_CertContext(PCCERT_CONTEXT certificate) override {
            owner.Note("put_CertContext");
            held.reset(CertDuplicateCertificateContext(certificate));
            return held ? S_OK : E_INVALIDARG;
        }

        STDMETHODIMP FreeContext(PCCERT_CONTEXT certificate) override {
            owner.Note("FreeContext");
            return CertFreeCertificateContext(certificate) ? S_OK : E_INVALIDARG;
        }

        Certificate& owner;
        OwnedCertificate held;
    };

    // Only records, and the call then goes ahead. Thread 44 calling AddRef on an object of thread
    // 36 gives "AddRef from thread 2c on an object of thread 24".
    void Note(const char* member) const {
        if (const DWORD caller = GetCurrentThreadId(); caller != home_) {
            CallRecord& record = Record();
            const std::scoped_lock lock(record.lock);
            record.strayCalls.push_back(Format("%s from thread %x on an object of thread %x", member, caller, home_));
        }
    }

    // The thread that constructs the object, which is the one that called the factory or
    // CertificateObject.
    const DWORD home_ = GetCurrentThreadId();
    // Starts at the one reference that NewCertificate adopts. Atomic, so that stray calls cannot
    // spoil the count while they are being recorded.
    std::atomic<ULONG> references_ = 1;
    ContextPart context_;
};

SmartPtr<IDispatch> NewCertificate(PCCERT_CONTEXT certificate = nullptr) {
    return SmartPtr<IDispatch>::Adopt(new Certificate(certificate));
}

/// In the view of HKEY_CLASSES_ROOT that is given, which only CLSID and a few others have.
void SetClassesValue(const std::wstring& key, const wchar_t* name, const std::wstring& text, REGSAM view = 0) {
    HKEY created = nullptr;
    Check(HRESULT_FROM_WIN32(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                                             nullptr, &created, nullptr)));
    const RegistryKey owned(created);
    // The registry wants bytes with the terminator included: "Both" takes (4 + 1) * 2 = 10.
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    Check(HRESULT_FROM_WIN32(
        RegSetValueExW(created, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size)));
}

constexpr bool Is64Bit = sizeof(void*) == 8;

// A 64-bit program gets the 64-bit view for This and the 32-bit one for Other; in a 32-bit program
// it is the other way round.
REGSAM ViewOf(CertificateClass::WordSize wordSize) {
    const bool is64Bit = Is64Bit == (wordSize == CertificateClass::WordSize::This);
    return is64Bit ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

}  // namespace

// CoRegisterClassObject would serve one apartment only, and each association has a thread of its own. So the program
// names itself as the class's in-process server. "Both" lets each thread make objects of its own, which is how the
// class's users must treat them.
CertificateClass::CertificateClass(WordSize wordSize) : view_(ViewOf(wordSize)) {
    std::array<wchar_t, MAX_PATH> program{};
    // A null module means the program's own file, which is where COM finds DllGetClassObject.
    GetModuleFileNameW(nullptr, program.data(), program.size());
    SetClassesValue(ClassKey + L"\\InprocServer32", nullptr, program.data(), view_);
    SetClassesValue(ClassKey + L"\\InprocServer32", L"ThreadingModel", L"Both", view_);
    SetClassesValue(std::wstring(CertificateProgId) + L"\\CLSID", nullptr, ClassId);
}

CertificateClass::~CertificateClass() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, CertificateProgId);
    HKEY classes = nullptr;
    // RegDeleteTreeW takes no view, so the parent key is opened in the view that the constructor
    // wrote to and the class is deleted relative to it.
    RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS | view_, &classes);
    const RegistryKey owned(classes);
    RegDeleteTreeW(classes, ClassId);
}

std::vector<std::string> CertificateClass::TakeStrayCalls() {
    CallRecord& record = Record();
    // Held while the list is swapped for an empty one, so a call noted meanwhile lands in one list
    // or the other and is not lost.
    const std::scoped_lock lock(record.lock);
    return std::exchange(record.strayCalls, {});
}

long CertificateClass::LiveObjects() {
    return Record().liveObjects;
}

Value CertificateObject(PCCERT_CONTEXT certificate) {
    return Variant(NewCertificate(certificate));
}

}  // namespace halvane::test

// Ignores the class asked for, since the program serves just one. The factory's first reference
// ends with the statement, and the one from QueryInterface passes to the caller.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID id, void** result) {
    using namespace halvane;
    return Make<ClassFactory>([] { return test::NewCertificate(); })->QueryInterface(id, result);
}
