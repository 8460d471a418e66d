#include "support/apartment_object.h"

#include <algorithm>
#include <optional>
#include <span>

#include "data/ado_field.h"
#include "platform/safe_array.h"

namespace halvane::test {
namespace {

/// The calling thread's apartment; none when it is in none.
std::optional<APTTYPE> CurrentApartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? std::optional(type) : std::nullopt;
}

template <class Interface>
const IID& IdOf() {
    return __uuidof(Interface);
}

template <>
const IID& IdOf<IAdoField>() {
    return IAdoField::Id;
}

/// IUnknown for an object that answers `Interface` and the interfaces that it derives from, given as `Bases`.
template <class Interface, class... Bases>
class ApartmentBound : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID id, void** result) override {
        Note();
        if (id != IID_IUnknown && id != IdOf<Interface>() && ((id != IdOf<Bases>()) && ...)) {
            *result = nullptr;
            return E_NOINTERFACE;
        }
        *result = static_cast<Interface*>(this);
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

protected:
    explicit ApartmentBound(std::shared_ptr<ApartmentRecord> record) : record_(std::move(record)) {}
    virtual ~ApartmentBound() = default;

    void Note() const {
        const std::optional<APTTYPE> apartment = CurrentApartment();
        const bool isInApartment = apartment_ == APTTYPE_MTA
                                       ? apartment == APTTYPE_MTA
                                       : GetCurrentThreadId() == thread_ && apartment == apartment_;
        if (!isInApartment) {
            ++record_->strayCalls;
        }
    }

    /// For the members that no caller should need.
    HRESULT Refused() const {
        Note();
        return E_NOTIMPL;
    }

    void Written(std::span<const std::uint8_t> bytes) const {
        record_->written.insert(record_->written.end(), bytes.begin(), bytes.end());
    }

private:
    const std::shared_ptr<ApartmentRecord> record_;
    const DWORD thread_ = GetCurrentThreadId();
    const std::optional<APTTYPE> apartment_ = CurrentApartment();
    std::atomic<ULONG> references_ = 1;
};

/// IDispatch without members.
template <class Interface, class... Bases>
class ApartmentDispatch : public ApartmentBound<Interface, Bases...> {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        this->Note();
        *count = 0;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** information) override {
        this->Note();
        *information = nullptr;
        return E_NOTIMPL;
    }

    STDMETHODIMP GetIDsOfNames(REFIID /*reserved*/, LPOLESTR* /*names*/, UINT /*count*/, LCID /*locale*/,
                               DISPID* /*ids*/) override {
        this->Note();
        return DISP_E_UNKNOWNNAME;
    }

    STDMETHODIMP Invoke(DISPID /*id*/, REFIID /*reserved*/, LCID /*locale*/, WORD /*flags*/, DISPPARAMS* /*call*/,
                        VARIANT* /*result*/, EXCEPINFO* /*exception*/, UINT* /*badArgument*/) override {
        this->Note();
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    using ApartmentBound<Interface, Bases...>::ApartmentBound;
};

class ApartmentObject final : public ApartmentDispatch<IDispatch> {
public:
    explicit ApartmentObject(std::shared_ptr<ApartmentRecord> record) : ApartmentDispatch(std::move(record)) {}
};

/// What a stream or a field holds, and how far it has been read.
class Contents {
public:
    explicit Contents(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::span<const std::uint8_t> Next(std::size_t count) {
        const auto next = std::span(bytes_).subspan(read_, std::min(count, bytes_.size() - read_));
        read_ += next.size();
        return next;
    }

    std::uint64_t Size() const { return bytes_.size(); }
    std::uint64_t Position() const { return read_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t read_ = 0;
};

class ApartmentStream final : public ApartmentBound<IStream, ISequentialStream> {
public:
    ApartmentStream(std::shared_ptr<ApartmentRecord> record, std::vector<std::uint8_t> contents)
        : ApartmentBound(std::move(record)), contents_(std::move(contents)) {}

    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* count) override {
        Note();
        const std::span<const std::uint8_t> next = contents_.Next(size);
        std::ranges::copy(next, static_cast<std::uint8_t*>(buffer));
        *count = static_cast<ULONG>(next.size());
        return next.size() < size ? S_FALSE : S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        Note();
        if (move.QuadPart != 0 || origin != STREAM_SEEK_CUR) {
            return E_NOTIMPL;
        }
        if (position) {
            position->QuadPart = contents_.Position();
        }
        return S_OK;
    }

    STDMETHODIMP Stat(STATSTG* status, DWORD /*flags*/) override {
        Note();
        *status = {.type = STGTY_STREAM, .cbSize = {.QuadPart = contents_.Size()}};
        return S_OK;
    }

    STDMETHODIMP Write(const void* buffer, ULONG size, ULONG* count) override {
        Note();
        Written({static_cast<const std::uint8_t*>(buffer), size});
        if (count) {
            *count = size;
        }
        return S_OK;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return Refused(); }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return Refused(); }
    STDMETHODIMP Commit(DWORD) override { return Refused(); }
    STDMETHODIMP Revert() override { return Refused(); }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return Refused(); }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return Refused(); }
    STDMETHODIMP Clone(IStream**) override { return Refused(); }

private:
    Contents contents_;
};

class ApartmentField final : public ApartmentDispatch<IAdoField, IDispatch> {
public:
    ApartmentField(std::shared_ptr<ApartmentRecord> record, std::vector<std::uint8_t> contents)
        : ApartmentDispatch(std::move(record)), contents_(std::move(contents)) {}

    STDMETHODIMP get_ActualSize(std::int64_t* size) override {
        Note();
        *size = static_cast<std::int64_t>(contents_.Size());
        return S_OK;
    }

    /// A field gives Null at its end.
    STDMETHODIMP GetChunk(long count, VARIANT* chunk) override {
        Note();
        const std::span<const std::uint8_t> next = contents_.Next(count);
        *chunk = (next.empty() ? Variant::Null() : MakeArray(next, 0)).Detach();
        return S_OK;
    }

    STDMETHODIMP AppendChunk(VARIANT chunk) override {
        Note();
        Written(SafeArray(*BorrowedVariant(chunk)).Bytes());
        return S_OK;
    }

    STDMETHODIMP get_Properties(IDispatch**) override { return Refused(); }
    STDMETHODIMP get_Attributes(long*) override { return Refused(); }
    STDMETHODIMP get_DefinedSize(std::int64_t*) override { return Refused(); }
    STDMETHODIMP get_Name(BSTR*) override { return Refused(); }
    STDMETHODIMP get_Type(long*) override { return Refused(); }
    STDMETHODIMP get_Value(VARIANT*) override { return Refused(); }
    STDMETHODIMP put_Value(VARIANT) override { return Refused(); }
    STDMETHODIMP get_Precision(BYTE*) override { return Refused(); }
    STDMETHODIMP get_NumericScale(BYTE*) override { return Refused(); }

private:
    Contents contents_;
};

}  // namespace

CInterfacePtr<IDispatch> MakeApartmentObject(const std::shared_ptr<ApartmentRecord>& record) {
    return CInterfacePtr<IDispatch>::Adopt(new ApartmentObject(record));
}

CInterfacePtr<IStream> MakeApartmentStream(const std::shared_ptr<ApartmentRecord>& record,
                                           std::vector<std::uint8_t> contents) {
    return CInterfacePtr<IStream>::Adopt(new ApartmentStream(record, std::move(contents)));
}

CInterfacePtr<IDispatch> MakeApartmentField(const std::shared_ptr<ApartmentRecord>& record,
                                            std::vector<std::uint8_t> contents) {
    return CInterfacePtr<IDispatch>::Adopt(new ApartmentField(record, std::move(contents)));
}

}  // namespace halvane::test
