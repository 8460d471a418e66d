#include "net/certificate_holder.h"

#include <utility>

#include "net/certificate.h"

namespace halvane {

CertificateContext CertificateHolder::Context() const {
    const std::scoped_lock lock(lock_);
    return certificate_;
}

CInterfacePtr<IDispatch> CertificateHolder::Object() const {
    const std::scoped_lock lock(lock_);
    // Another thread's object reads as null here.
    for (const HostObject<IDispatch>& object : objects_) {
        if (CInterfacePtr<IDispatch> own = object.Get()) {
            return own;
        }
    }
    if (!certificate_) {
        return nullptr;
    }
    CInterfacePtr<IDispatch> made = MakeCertificateObject(*certificate_);
    objects_.emplace_back(made);
    return made;
}

void CertificateHolder::Set(CertificateContext certificate) {
    std::vector<HostObject<IDispatch>> stale;
    {
        const std::scoped_lock lock(lock_);
        certificate_ = std::move(certificate);
        stale.swap(objects_);
    }
    // Released outside the lock, since on their own thread that runs the certificate class's code.
}

}  // namespace halvane
