#pragma once

#include <memory>
#include <string>

#include "frame/automation_object.h"
#include "net/presentation_context.h"

namespace halvane {

/// A host's view of one presentation context. It stays usable when the context has left its list.
class DicomContext final : public AddressCmdTarget {
public:
    DicomContext(SmartPtr<CPresCxtList> list, std::shared_ptr<CPresCxt> context)
        : list_(std::move(list)), context_(std::move(context)) {}

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

private:
    short ContextID() const { return context_->id; }
    std::string AbstractSyntax() const { return context_->abstractSyntax; }

    std::string AcceptedTS() const;
    void SetAcceptedTS(const std::string& transferSyntax);
    void Reject(short reason);
    void Answer(ContextResult result, const std::string& transferSyntax);

    Variant OfferedTS() const;
    void SetOfferedTS(const Variant& transferSyntaxes);

    template <bool CRoleItem::*Role>
    bool HasRole() const;
    template <bool CRoleItem::*Role>
    void SetRole(bool value);

    Variant ExtendedNegotiationValues() const;
    void SetExtendedNegotiationValues(const Variant& value);

    SmartPtr<CPresCxtList> list_;
    std::shared_ptr<CPresCxt> context_;
};

}  // namespace halvane
