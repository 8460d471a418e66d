#pragma once

#include "frame/automation_object.h"
#include "net/presentation_context.h"

namespace halvane {

/// A host's view of the presentation contexts of an association.
class DicomContexts final : public AddressCmdTarget {
public:
    explicit DicomContexts(SmartPtr<CPresCxtList> list) : list_(std::move(list)) {}

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    const SmartPtr<CPresCxtList>& List() const { return list_; }

private:
    SmartPtr<CPresCxtList> list_;
};

}  // namespace halvane
