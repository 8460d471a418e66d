#pragma once

#include "com/module_lock.h"
#include "platform/reference_counter.h"
#include "platform/smart_ptr.h"
#include "platform/win32.h"

namespace halvane {

/// IUnknown for an object whose identity is `Interface`. It starts with one reference (see Make) and keeps the module
/// loaded.
template <class Interface>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID id, void** result) final {
        if (!result) {
            return E_POINTER;
        }
        IUnknown* found = id == IID_IUnknown || id == __uuidof(Interface) ? this : FindInterface(id);
        *result = found;
        if (!found) {
            return E_NOINTERFACE;
        }
        found->AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() final { return references_.Increment(); }

    STDMETHODIMP_(ULONG) Release() final {
        const long left = references_.Decrement();
        if (left == 0) {
            delete this;
        }
        return left;
    }

    /// For the holder of a pointer without a reference: fails once the object has begun to die.
    bool TryAddRef() { return references_.TryIncrement(); }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    /// The object's further interfaces, without a reference.
    virtual IUnknown* FindInterface(REFIID /*id*/) { return nullptr; }

private:
    ModuleLock moduleLock_;
    ReferenceCounter references_;
};

/// A further interface of an object, held as a member: it shares the owner's identity and lifetime.
template <class Interface>
class InterfacePart : public Interface {
public:
    explicit InterfacePart(IUnknown& owner) : owner_(owner) {}
    InterfacePart(const InterfacePart&) = delete;
    InterfacePart& operator=(const InterfacePart&) = delete;

    STDMETHODIMP QueryInterface(REFIID id, void** result) override { return owner_.QueryInterface(id, result); }
    STDMETHODIMP_(ULONG) AddRef() final { return owner_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() final { return owner_.Release(); }

protected:
    virtual ~InterfacePart() = default;

private:
    IUnknown& owner_;
};

}  // namespace halvane
