#pragma once

#include <string>

#include "data/dicom_data_sets.h"
#include "frame/host_value.h"
#include "image/dicom_images.h"
#include "net/association.h"
#include "net/query_keys.h"
#include "net/unchecked_data_set.h"

namespace halvane {

/// The simple query/retrieve client. Each method opens an association of its own, runs one request and releases it.
class DicomQuery final : public AddressCmdTarget {
public:
    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

private:
    static constexpr long WellKnownPort = 104;

    // Properties that are fields of `peer_` and `keys_`
    template <auto Pointer>
    static Member PeerField(DISPID id, const char* name, const char* help);
    template <auto Pointer>
    static Member KeyField(DISPID id, const char* name, const char* help);
    template <auto Pointer>
    static Member UpperCaseKeyField(DISPID id, const char* name, const char* help);

    /// Raises unless the peer accepts this kind of request under the root.
    SmartPtr<CAssociationSocketOut> Open(CommandField request) const;
    DimseMessage MakeRequest(CommandField request, SmartPtr<CMessage> identifier) const;
    DimseMessage MakeRetrieveRequest(CommandField request, std::string_view destination) const;

    CInterfacePtr<IDispatch> RemoteCertificate() const { return remoteCertificate_.Object(); }
    CDispPtr<DicomDataSet> QueryDataSet() const;
    CDispPtr<DicomDataSets> DoQuery() const;
    CDispPtr<DicomDataSets> DoRawQuery(const UncheckedDataSet& identifier) const;
    CDispPtr<DicomImages> GetImages() const;
    CDispPtr<DicomImages> GetUsingMove() const;
    long MoveSync() const;
    void MoveImages() const;

    /// Without its certificate, which Open takes from `localCertificate_`.
    Peer peer_;
    HostObject<IDispatch> localCertificate_;
    mutable CertificateHolder remoteCertificate_;
    QueryKeys keys_;
    std::string transferSyntaxes_;
    std::string destination_;
    long receivePort_ = WellKnownPort;
    HostValue hostTag_;
};

}  // namespace halvane
