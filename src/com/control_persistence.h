#pragma once

#include "com/control.h"

namespace halvane {

/// Loads and saves a control's properties in whichever medium the container has.
class ControlPersistence final : public InterfacePart<IPersistStreamInit>,
                                 public InterfacePart<IPersistStorage>,
                                 public InterfacePart<IPersistPropertyBag> {
public:
    explicit ControlPersistence(Control& control);

    /// Gives every property its default.
    void Reset();
    void SetModified() { modified_ = true; }

    STDMETHODIMP GetClassID(CLSID* id) override;
    STDMETHODIMP IsDirty() override { return modified_ ? S_OK : S_FALSE; }
    STDMETHODIMP InitNew() override;

    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

    STDMETHODIMP InitNew(IStorage* /*storage*/) override { return InitNew(); }
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage* storage) override;
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* errors) override;
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

private:
    void Exchange(PropertyExchange&& exchange, bool clearDirty = true);

    Control& control_;
    bool modified_ = false;
};

}  // namespace halvane
