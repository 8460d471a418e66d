#include "com/control_persistence.h"

#include "com/dispatch_exception.h"
#include "com/property_media.h"

namespace halvane {
namespace {

constexpr const wchar_t* StreamInStorage = L"Contents";

}  // namespace

ControlPersistence::ControlPersistence(Control& control)
    : InterfacePart<IPersistStreamInit>(control),
      InterfacePart<IPersistStorage>(control),
      InterfacePart<IPersistPropertyBag>(control),
      control_(control) {}

void ControlPersistence::Exchange(PropertyExchange&& exchange, bool clearDirty) {
    control_.ExchangeProperties(exchange);
    if (clearDirty) {
        modified_ = false;
    }
}

void ControlPersistence::Reset() {
    Exchange(DefaultProperties());
}

STDMETHODIMP ControlPersistence::GetClassID(CLSID* id) {
    return id ? Guarded([&] { *id = control_.Description().ClassId(); }) : E_POINTER;
}

STDMETHODIMP ControlPersistence::InitNew() {
    return Guarded([&] { Reset(); });
}

STDMETHODIMP ControlPersistence::Load(IStream* stream) {
    return stream ? Guarded([&] { Exchange(PropertyStreamReader(*stream)); }) : E_POINTER;
}

STDMETHODIMP ControlPersistence::Save(IStream* stream, BOOL clearDirty) {
    return stream ? Guarded([&] { Exchange(PropertyStreamWriter(*stream), clearDirty); }) : E_POINTER;
}

STDMETHODIMP ControlPersistence::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) {
        return E_POINTER;
    }
    return Guarded([&] {
        CInterfacePtr<IStream> trial;
        Check(CreateStreamOnHGlobal(nullptr, TRUE, trial.Receive()));
        Check(Save(trial.Get(), FALSE));
        return trial->Seek({}, STREAM_SEEK_CUR, size);
    });
}

STDMETHODIMP ControlPersistence::Load(IStorage* storage) {
    if (!storage) {
        return E_POINTER;
    }
    CInterfacePtr<IStream> stream;
    const HRESULT result =
        storage->OpenStream(StreamInStorage, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive());
    return FAILED(result) ? result : Load(stream.Get());
}

STDMETHODIMP ControlPersistence::Save(IStorage* storage, BOOL sameAsLoad) {
    if (!storage) {
        return E_POINTER;
    }
    CInterfacePtr<IStream> stream;
    const HRESULT result =
        storage->CreateStream(StreamInStorage, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Receive());
    return FAILED(result) ? result : Save(stream.Get(), sameAsLoad);
}

STDMETHODIMP ControlPersistence::SaveCompleted(IStorage* storage) {
    // A storage here is the control's new home, after Save As; without one, a copy may be all that was saved.
    if (storage) {
        modified_ = false;
    }
    return S_OK;
}

STDMETHODIMP ControlPersistence::Load(IPropertyBag* bag, IErrorLog* errors) {
    return bag ? Guarded([&] { Exchange(PropertyBagReader(*bag, errors)); }) : E_POINTER;
}

STDMETHODIMP ControlPersistence::Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) {
    return bag ? Guarded([&] { Exchange(PropertyBagWriter(*bag, saveAll), clearDirty); }) : E_POINTER;
}

}  // namespace halvane
