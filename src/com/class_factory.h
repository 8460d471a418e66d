#pragma once

#include <functional>
#include <utility>

#include "com/com_object.h"

namespace halvane {

/// Makes the objects of one class, which cannot be aggregated. Like them, it keeps the module loaded.
class ClassFactory final : public ComObject<IClassFactory> {
public:
    using Create = std::function<CInterfacePtr<IUnknown>()>;

    explicit ClassFactory(Create create) : create_(std::move(create)) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID id, void** result) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    Create create_;
};

}  // namespace halvane
