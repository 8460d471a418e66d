#include "support/apartment_object.h"

#include <optional>

namespace halvane::test {
namespace {

/// The calling thread's apartment; none when it is in none.
std::optional<APTTYPE> CurrentApartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? std::optional(type) : std::nullopt;
}

class ApartmentObject final : public IDispatch {
public:
    explicit ApartmentObject(std::shared_ptr<ApartmentRecord> record) : record_(std::move(record)) {}

    STDMETHODIMP QueryInterface(REFIID id, void** result) override {
        Note();
        if (id != IID_IUnknown && id != IID_IDispatch) {
            *result = nullptr;
            return E_NOINTERFACE;
        }
        *result = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() override {
        Note();
        return ++references_;
    }

    STDMETHODIMP_(ULONG) Release() override {
        Note();
        const ULONG left = --references_;
        if (left == 0) {
            record_->isReleased = true;
            delete this;
        }
        return left;
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        Note();
        *count = 0;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** information) override {
        Note();
        *information = nullptr;
        return E_NOTIMPL;
    }

    STDMETHODIMP GetIDsOfNames(REFIID /*reserved*/, LPOLESTR* /*names*/, UINT /*count*/, LCID /*locale*/,
                               DISPID* /*ids*/) override {
        Note();
        return DISP_E_UNKNOWNNAME;
    }

    STDMETHODIMP Invoke(DISPID /*id*/, REFIID /*reserved*/, LCID /*locale*/, WORD /*flags*/, DISPPARAMS* /*call*/,
                        VARIANT* /*result*/, EXCEPINFO* /*exception*/, UINT* /*badArgument*/) override {
        Note();
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ~ApartmentObject() = default;

    void Note() const {
        const std::optional<APTTYPE> apartment = CurrentApartment();
        const bool isInApartment = apartment_ == APTTYPE_MTA
                                       ? apartment == APTTYPE_MTA
                                       : GetCurrentThreadId() == thread_ && apartment == apartment_;
        if (!isInApartment) {
            ++record_->strayCalls;
        }
    }

    const std::shared_ptr<ApartmentRecord> record_;
    const DWORD thread_ = GetCurrentThreadId();
    const std::optional<APTTYPE> apartment_ = CurrentApartment();
    std::atomic<ULONG> references_ = 1;
};

}  // namespace

CInterfacePtr<IDispatch> MakeApartmentObject(const std::shared_ptr<ApartmentRecord>& record) {
    return CInterfacePtr<IDispatch>::Adopt(new ApartmentObject(record));
}

}  // namespace halvane::test
