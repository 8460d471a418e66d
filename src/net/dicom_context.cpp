#include "net/dicom_context.h"

#include <algorithm>

#include "data/element_value.h"
#include "data/variant_arrays.h"
#include "platform/text.h"

namespace halvane {

std::string DicomContext::AcceptedTS() const {
    const std::scoped_lock lock(list_->Lock());
    return context_->accepted;
}

void DicomContext::SetAcceptedTS(const std::string& transferSyntax) {
    Answer(ContextResult::Acceptance, std::string(Trim(transferSyntax)));
}

void DicomContext::Reject(short reason) {
    Answer(static_cast<ContextResult>(reason & 0xFF), "");
}

void DicomContext::Answer(ContextResult result, const std::string& transferSyntax) {
    if (!list_->IsReceived()) {
        ThrowDicomError(Error::NotAcceptingAssociation);
    }
    // An A-ASSOCIATE-AC may accept only a transfer syntax that was proposed for the context (PS3.8 9.3.3.2). None
    // leaves the choice to the provider's own list.
    if (!transferSyntax.empty() && !list_->WasOffered(context_->id, transferSyntax)) {
        ThrowDicomError(Error::AcceptedContextNotOffered);
    }
    const std::scoped_lock lock(list_->Lock());
    context_->result = result;
    context_->accepted = transferSyntax;
}

Variant DicomContext::OfferedTS() const {
    const std::scoped_lock lock(list_->Lock());
    Variant array = MakeArray(VT_BSTR, {{1, context_->offered.size()}});
    std::ranges::transform(context_->offered, SafeArray(array).Elements<BSTR>().begin(),
                           [](const std::string& syntax) { return Bstr(Widen(syntax)).Detach(); });
    return array;
}

void DicomContext::SetOfferedTS(const Variant& transferSyntaxes) {
    if (list_->IsReceived()) {
        ThrowDicomError(Error::NotInitiatingAssociation);
    }
    std::vector<std::string> offered = VariantToStringArray(transferSyntaxes);
    const std::scoped_lock lock(list_->Lock());
    context_->offered = std::move(offered);
}

template <bool CRoleItem::*Role>
bool DicomContext::HasRole() const {
    const std::scoped_lock lock(list_->Lock());
    return list_->RoleItem(context_->abstractSyntax).*Role;
}

template <bool CRoleItem::*Role>
void DicomContext::SetRole(bool value) {
    const std::scoped_lock lock(list_->Lock());
    list_->RoleItem(context_->abstractSyntax).*Role = value;
}

Variant DicomContext::ExtendedNegotiationValues() const {
    const std::scoped_lock lock(list_->Lock());
    return BytesToVariant(list_->ExtendedNegotiationItem(context_->abstractSyntax).information);
}

void DicomContext::SetExtendedNegotiationValues(const Variant& value) {
    const std::string bytes = VariantToBytes(value);
    const std::scoped_lock lock(list_->Lock());
    list_->ExtendedNegotiationItem(context_->abstractSyntax).information.assign(bytes.begin(), bytes.end());
}

const ClassDescription& DicomContext::Class() {
    using Self = DicomContext;
    static const ClassDescription description{
        "DicomContext",
        ClassNumber::DicomContext,
        "An object representing a DICOM presenation context",
        {
            Get<&Self::AbstractSyntax>(1, "AbstractSyntax", "The abstract context of the DicomContext Item"),
            Property<&Self::AcceptedTS, &Self::SetAcceptedTS>(2, "AcceptedTS",
                                                              "The accepted transfer context of the DicomContext Item"),
            Property<&Self::OfferedTS, &Self::SetOfferedTS>(
                3, "OfferedTS", "The array of offered transfer contexts of the DicomContext Item"),
            Get<&Self::ContextID>(4, "ContextID", "The presentation context ID"),
            ObjectTypeProperty(5),
            Method<&Self::Reject>(6, "Reject", {"Reason"}, "Reject a particular presentation context"),
            Property<&Self::HasRole<&CRoleItem::user>, &Self::SetRole<&CRoleItem::user>>(
                7, "RequestorSCURole", "Controls SCU/SCP role negotation"),
            Property<&Self::HasRole<&CRoleItem::provider>, &Self::SetRole<&CRoleItem::provider>>(
                8, "RequestorSCPRole", "Controls SCU/SCP role negotation"),
            Property<&Self::ExtendedNegotiationValues, &Self::SetExtendedNegotiationValues>(
                9, "ExtendedNegotiationValues", "Enable information about and control over extended negotiation"),
            AddressProperty(),
        }};
    return description;
}

}  // namespace halvane
