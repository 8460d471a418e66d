#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/host_text.h"
#include "data/message.h"
#include "frame/automation_object.h"
#include "frame/host_value.h"

namespace halvane {

class DicomDataSets;

/// A host's view of one message, which other objects may share. It is also a sequence item, and a record in the tree of
/// a DICOMDIR.
class DicomDataSet : public AddressCmdTarget {
public:
    DicomDataSet();
    /// `itemOffset`: for a sequence item that was read, where its item tag stood in the stream.
    explicit DicomDataSet(SmartPtr<CMessage> message, std::uint64_t itemOffset = 0);
    ~DicomDataSet() override;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    /// Never null.
    const SmartPtr<CMessage>& Message() const { return message_; }
    /// Where the item was read, or where the record was last written as part of a directory, in the Layout() of its
    /// message; 0 for neither. The offsets in a directory's records name these places.
    std::uint64_t ItemOffset() const { return itemOffset_; }
    void SetItemOffset(std::uint64_t offset) { itemOffset_ = offset; }

    /// The `Tag` property: whatever the host keeps with the object.
    const HostValue& HostTag() const { return hostTag_; }
    void SetHostTag(HostValue value) { hostTag_ = std::move(value); }

    /// The directory records one level down. The collection is made when it is first asked for.
    CDispPtr<DicomDataSets> Children();
    /// The same records as they are now, without making a collection.
    std::vector<CDispPtr<DicomDataSet>> ChildRecords() const;

    /// The multi-referenced file directory record that this record points to; usually null.
    const CDispPtr<DicomDataSet>& Mrdr() const { return mrdr_; }
    void SetMrdr(CDispPtr<DicomDataSet> record) { mrdr_ = std::move(record); }

    /// Stores the data set at a peer, and returns the status of its response. Defined in net/single_request.cpp.
    long Send(const HostName& node, long port, const HostName& callingAE, const HostName& calledAE);

private:
    void MakeDictionary();

    SmartPtr<CMessage> message_;
    std::uint64_t itemOffset_;
    CDispPtr<DicomDataSets> children_;
    CDispPtr<DicomDataSet> mrdr_;
    HostValue hostTag_;
};

/// An argument that is a data set or an image; anything else raises Error::InvalidObjectType.
CDispPtr<DicomDataSet> DataSetArgument(IUnknown* object);

/// Data sets and images show these members alike, each class under dispatch ids of its own.
struct DataSetMemberIds {
    DISPID attributes;
    DISPID command;
    DISPID receivedSyntax;
    DISPID tag;

    DISPID name;
    DISPID patientId;
    DISPID sex;
    DISPID dateOfBirth;
    DISPID dateOfBirthAsDate;
    DISPID studyUid;
    DISPID studyDescription;
    DISPID seriesUid;
    DISPID seriesDescription;
    DISPID instanceUid;
    DISPID sopClass;

    DISPID writeFile;
    DISPID writeField;
    DISPID writeStream;
    DISPID writeMemory;
    DISPID writeArray;
    DISPID send;
};

std::vector<Member> DataSetMembers(const DataSetMemberIds& ids);

}  // namespace halvane
