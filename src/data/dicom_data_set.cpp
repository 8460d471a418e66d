#include "data/dicom_data_set.h"

#include <mutex>
#include <optional>
#include <string>

#include "data/destinations.h"
#include "data/dicom_attributes.h"
#include "data/dicom_data_sets.h"
#include "data/dicomdir.h"
#include "data/dictionary.h"
#include "data/directory_records.h"
#include "data/element_value.h"
#include "data/host_text.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

using OptionalValue = std::optional<Variant>;

CDispPtr<DicomAttributes> Attributes(DicomDataSet& self) {
    return Make<DicomAttributes>(self.Message());
}

CDispPtr<DicomDataSet> Command(DicomDataSet& self) {
    return Make<DicomDataSet>(self.Message()->Command());
}

std::string ReceivedSyntax(DicomDataSet& self) {
    return self.Message()->TransferSyntax();
}

template <Tag Attribute>
std::string Text(DicomDataSet& self) {
    return self.Message()->GetString(Attribute);
}

template <Tag Attribute>
void SetText(DicomDataSet& self, const std::wstring& text) {
    CMessage& message = *self.Message();
    message.AddString(Attribute, HostTextToValue(text, CDataDict::GetVR(Attribute), message));
}

template <Tag Attribute>
Member TextProperty(DISPID id, const char* name, const char* help) {
    return Property<&Text<Attribute>, &SetText<Attribute>>(id, name, help);
}

Variant DateOfBirth(DicomDataSet& self) {
    CMessage& message = *self.Message();
    return GetValue(*message.GetAttribute(tag::PatientBirthDate), message, {.index = 1});
}

void SetDateOfBirth(DicomDataSet& self, const Variant& value) {
    SetValue(*self.Message(), tag::PatientBirthDate, value);
}

Date DateOfBirthAsDate(DicomDataSet& self) {
    return DateOfBirth(self).TryAs<Date>().value_or(Date{});
}

void SetDateOfBirthAsDate(DicomDataSet& self, Date date) {
    SetDateOfBirth(self, date);
}

void WriteToFile(DicomDataSet& self, const std::wstring& fileName, bool isPart10, const OptionalValue& syntax,
                 const OptionalValue& quality) {
    WriteDataSetFile(*self.Message(), fileName, StoreOptions::FromHost(isPart10, syntax, quality));
}

void WriteToField(DicomDataSet& self, IDispatch* field, bool isPart10, const OptionalValue& syntax,
                  const OptionalValue& quality) {
    WriteDataSetField(*self.Message(), field, StoreOptions::FromHost(isPart10, syntax, quality));
}

void WriteToStream(DicomDataSet& self, IUnknown* stream, bool isPart10, const OptionalValue& syntax,
                   const OptionalValue& quality) {
    WriteDataSetStream(*self.Message(), stream, StoreOptions::FromHost(isPart10, syntax, quality));
}

long WriteToMemory(DicomDataSet& self, HostPointer handle, long length, bool isPart10, const OptionalValue& syntax,
                   const OptionalValue& quality) {
    return WriteDataSetMemory(*self.Message(), handle, length, StoreOptions::FromHost(isPart10, syntax, quality));
}

/// Unlike the arrays of element values, this one counts from 0.
Variant WriteToArray(DicomDataSet& self, bool isPart10, const OptionalValue& syntax, const OptionalValue& quality) {
    const EncodedDataSet encoded = EncodeDataSet(*self.Message(), StoreOptions::FromHost(isPart10, syntax, quality));
    return MakeArray<std::uint8_t>(encoded.bytes, 0);
}

CInterfacePtr<IDispatch> RequiredMrdr(DicomDataSet& self) {
    if (!self.Mrdr()) {
        ThrowDicomError(Error::UndefinedMrdr);
    }
    return self.Mrdr();
}

void AssignMrdr(DicomDataSet& self, IDispatch* record) {
    self.SetMrdr(DataSetArgument(record));
}

constexpr DataSetMemberIds OwnIds{
    .attributes = 1,
    .command = 710,
    .receivedSyntax = 14,
    .tag = 203,
    .name = 3,
    .patientId = 4,
    .sex = 10,
    .dateOfBirth = 101,
    .dateOfBirthAsDate = 11,
    .studyUid = 8,
    .studyDescription = 7,
    .seriesUid = 6,
    .seriesDescription = 5,
    .instanceUid = 2,
    .sopClass = 205,
    .writeFile = 16,
    .writeField = 17,
    .writeStream = 19,
    .writeMemory = 204,
    .writeArray = 700,
    .send = 15,
};

}  // namespace

DicomDataSet::DicomDataSet() : DicomDataSet(Make<CMessage>()) {}

DicomDataSet::DicomDataSet(SmartPtr<CMessage> message, std::uint64_t itemOffset)
    : message_(std::move(message)), itemOffset_(itemOffset) {}

DicomDataSet::~DicomDataSet() = default;

CDispPtr<DicomDataSets> DicomDataSet::Children() {
    const std::scoped_lock lock(message_->Lock());
    if (!children_) {
        children_ = Make<DicomDataSets>();
    }
    return children_;
}

std::vector<CDispPtr<DicomDataSet>> DicomDataSet::ChildRecords() const {
    return children_ ? children_->Items().Snapshot() : std::vector<CDispPtr<DicomDataSet>>{};
}

void DicomDataSet::MakeDictionary() {
    CMessage::Elements elements;
    for (const CDictItem& entry : CDataDict::Entries()) {
        if (entry.vr != VR::NO) {
            elements.push_back(Make<CDataElement>(entry.tag, entry.vr));
        }
    }
    message_ = Make<CMessage>();
    message_->SetAttributes(std::move(elements));
}

CDispPtr<DicomDataSet> DataSetArgument(IUnknown* object) {
    return ObjectArgument<DicomDataSet>(object, "DicomDataSet or DicomImage");
}

std::vector<Member> DataSetMembers(const DataSetMemberIds& ids) {
    return {
        Get<&Attributes>(ids.attributes, "Attributes", "All the elements of the data set"),
        Get<&Command>(ids.command, "Command", "The file meta information, or the command that the data arrived with"),
        Get<&ReceivedSyntax>(ids.receivedSyntax, "ReceivedSyntax",
                             "The transfer syntax that it was read or received in"),
        Property<&DicomDataSet::HostTag, &DicomDataSet::SetHostTag>(ids.tag, "Tag", "Any value of the host's own"),

        TextProperty<tag::PatientName>(ids.name, "Name", "Patient's Name (0010,0010)"),
        TextProperty<tag::PatientID>(ids.patientId, "PatientID", "Patient ID (0010,0020)"),
        TextProperty<tag::PatientSex>(ids.sex, "Sex", "Patient's Sex (0010,0040)"),
        Property<&DateOfBirth, &SetDateOfBirth>(ids.dateOfBirth, "DateOfBirth", "Patient's Birth Date (0010,0030)"),
        Property<&DateOfBirthAsDate, &SetDateOfBirthAsDate>(ids.dateOfBirthAsDate, "DateOfBirthAsDate",
                                                            "Patient's Birth Date (0010,0030); 0 when there is none"),
        TextProperty<tag::StudyInstanceUID>(ids.studyUid, "StudyUID", "Study Instance UID (0020,000D)"),
        TextProperty<tag::StudyDescription>(ids.studyDescription, "StudyDescription", "Study Description (0008,1030)"),
        TextProperty<tag::SeriesInstanceUID>(ids.seriesUid, "SeriesUID", "Series Instance UID (0020,000E)"),
        TextProperty<tag::SeriesDescription>(ids.seriesDescription, "SeriesDescription",
                                             "Series Description (0008,103E)"),
        TextProperty<tag::SOPInstanceUID>(ids.instanceUid, "InstanceUID", "SOP Instance UID (0008,0018)"),
        TextProperty<tag::SOPClassUID>(ids.sopClass, "SOPClass", "SOP Class UID (0008,0016)"),

        Method<&WriteToFile>(ids.writeFile, "WriteFile", {"FileName", "isPart10", "TransferSyntax", "Quality"},
                             "Writes the data set to a file"),
        Method<&WriteToField>(ids.writeField, "WriteField", {"Field", "isPart10", "TransferSyntax", "Quality"},
                              "Writes the data set to a database field"),
        Method<&WriteToStream>(ids.writeStream, "WriteStream", {"Stream", "isPart10", "TransferSyntax", "Quality"},
                               "Writes the data set at a stream's current position"),
        Method<&WriteToMemory>(ids.writeMemory, "WriteMemory",
                               {"Handle", "Length", "isPart10", "TransferSyntax", "Quality"},
                               "Writes the data set to a global memory block, if one is given, and returns its size"),
        Method<&WriteToArray>(ids.writeArray, "WriteArray", {"isPart10", "TransferSyntax", "Quality"},
                              "Returns the data set as an array of bytes"),
        Method<&DicomDataSet::Send>(ids.send, "Send", {"Node", "Port", "CallingAE", "CalledAE"},
                                    "Sends the data set by C-STORE and returns the status of the response"),
    };
}

const ClassDescription& DicomDataSet::Class() {
    static const ClassDescription description{
        "DicomDataSet", ClassNumber::DicomDataSet, "A DICOM data set, sequence item or directory record",
        DispatchTable::Join({
            DataSetMembers(OwnIds),
            {
                ObjectTypeProperty(9),
                Get<&DicomDataSet::Children>(12, "Children", "The directory records one level down"),
                Property<&RequiredMrdr, &AssignMrdr>(13, "MRDR",
                                                     "The multi-referenced file record that this record points to"),
                Method<&WriteDirectory>(18, "WriteDirectory", {"FileName"},
                                        "Writes the data set and the tree of its Children as a DICOMDIR"),
                Method<&DicomDataSet::MakeDictionary>(
                    201, "MakeDictionary", "Replaces the contents by an empty element for each dictionary entry"),
                AddToDirectoryMethod(202),
                AddressProperty(),
            },
        })};
    return description;
}

}  // namespace halvane
