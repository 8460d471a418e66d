#pragma once

#include "com/com_object.h"
#include "com/dispatch_object.h"

namespace halvane {

/// Makes the objects of one class, which cannot be aggregated. Like them, it keeps the module loaded.
class ClassFactory final : public ComObject<IClassFactory> {
public:
    using Create = CDispPtr<DispatchObject> (*)();

    explicit ClassFactory(Create create) : create_(create) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID id, void** result) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    Create create_;
};

}  // namespace halvane
