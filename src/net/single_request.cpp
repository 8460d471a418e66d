#include "net/single_request.h"

#include <memory>

#include "data/dicom_data_set.h"
#include "net/retrieval.h"
#include "net/security_provider.h"

namespace halvane {
namespace {

/// Returns the response's status.
long Exchange(const Peer& peer, DimseMessage request) {
    const std::string sopClass = request.SOPClass();
    const auto association = Make<CAssociationSocketOut>();
    const auto contexts = Make<CPresCxtList>();
    contexts->AddAbstractSyntax(sopClass);
    association->Open(peer, contexts, &LastRemoteCertificate());

    association->SendRequest(request, sopClass);
    const DimseMessage response = association->ReceiveReply();
    RequireResponse(*association, request, response);
    association->ReleaseAssociation();
    return response.Status();
}

}  // namespace

long Echo(const std::string& node, long port, const std::string& callingAE, const std::string& calledAE) {
    return Exchange({node, port, callingAE, calledAE}, MakeEchoRequest());
}

long EchoSecure(const std::string& node, long port, const std::string& callingAE, const std::string& calledAE,
                IDispatch* certificate) {
    return Exchange({node, port, callingAE, calledAE, true, TakeCertificate(certificate)}, MakeEchoRequest());
}

CertificateHolder& LastRemoteCertificate() {
    // Never destroyed: when a process ends with the module running, the object's own library may have gone first.
    static CertificateHolder& holder = *std::make_unique<CertificateHolder>().release();
    return holder;
}

long DicomDataSet::Send(const std::string& node, long port, const std::string& callingAE, const std::string& calledAE) {
    return Exchange({node, port, callingAE, calledAE}, MakeStoreRequest(message_));
}

}  // namespace halvane
