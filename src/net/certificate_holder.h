#pragma once

#include <utility>

#include "platform/critical_section.h"
#include "platform/smart_ptr.h"

namespace halvane {

/// Where a peer's certificate object is left for the host, which may look from another thread.
class CertificateHolder {
public:
    CInterfacePtr<IDispatch> Get() const {
        const std::scoped_lock lock(lock_);
        return certificate_;
    }

    void Set(CInterfacePtr<IDispatch> certificate) {
        const std::scoped_lock lock(lock_);
        std::swap(certificate_, certificate);
    }

private:
    mutable CriticalSection lock_;
    CInterfacePtr<IDispatch> certificate_;
};

}  // namespace halvane
