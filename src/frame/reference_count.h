#pragma once

#include "platform/reference_counter.h"
#include "platform/smart_ptr.h"

namespace halvane {

/// The base of shared objects that hosts never see. One starts with a single reference: create it with Make.
class CReferenceCount {
public:
    CReferenceCount(const CReferenceCount&) = delete;
    CReferenceCount& operator=(const CReferenceCount&) = delete;

    long AddRef() const { return references_.Increment(); }

    long Release() const {
        const long left = references_.Decrement();
        if (left == 0) {
            delete this;
        }
        return left;
    }

    /// For the holder of a pointer without a reference: fails once the object has begun to die.
    bool TryAddRef() const { return references_.TryIncrement(); }

protected:
    CReferenceCount() = default;
    virtual ~CReferenceCount() = default;

private:
    mutable ReferenceCounter references_;
};

}  // namespace halvane
