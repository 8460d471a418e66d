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

long Echo(const HostName& node, long port, const HostName& callingAE, const HostName& calledAE) {
    return Exchange({node.text, port, callingAE.text, calledAE.text}, MakeEchoRequest());
}

long EchoSecure(const HostName& node, long port, const HostName& callingAE, const HostName& calledAE,
                IDispatch* certificate) {
    return Exchange({node.text, port, callingAE.text, calledAE.text, true, TakeCertificate(certificate)},
                    MakeEchoRequest());
}

CertificateHolder& LastRemoteCertificate() {
    // Never destroyed: when a process ends with the module running, the object's own library may have gone first.
    static CertificateHolder& holder = *std::make_unique<CertificateHolder>().release();
    return holder;
}

long DicomDataSet::Send(const HostName& node, long port, const HostName& callingAE, const HostName& calledAE) {
    return Exchange({node.text, port, callingAE.text, calledAE.text}, MakeStoreRequest(message_));
}

}  // namespace halvane
