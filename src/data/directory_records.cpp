#include "data/directory_records.h"

#include <algorithm>
#include <vector>

#include "data/date_time.h"
#include "data/dictionary.h"
#include "data/message_writer.h"
#include "frame/current_time.h"
#include "frame/error.h"
#include "frame/uids.h"
#include "pixel/new_uid.h"
#include "resource.h"

namespace halvane {
namespace {

struct RecordType {
    const char* name;
    /// The attributes that the record takes from the instance as they are.
    std::vector<Tag> keys;
    std::vector<std::string_view> sopClasses = {};
    /// Adds those that the record takes from elsewhere in the instance.
    void (*addOtherKeys)(CMessage& record, const CMessage& instance) = nullptr;
};

struct Level {
    Tag identifier;
    RecordType type;
    /// What else has to match unless the identifiers are the same text, and not empty.
    std::vector<Tag> confirming = {};
};

/// Two patients without an ID are told apart by what else the records hold of them, and so are two whose IDs differ
/// only in the case of their letters, which may be two people's.
const Level UpperLevels[] = {
    {tag::PatientID,
     {"PATIENT", {tag::PatientName, tag::PatientID, tag::PatientBirthDate}},
     {tag::PatientName, tag::PatientBirthDate}},
    {tag::StudyInstanceUID,
     {"STUDY",
      {tag::StudyDate, tag::StudyTime, tag::AccessionNumber, tag::StudyDescription, tag::StudyInstanceUID,
       tag::StudyID}}},
    {tag::SeriesInstanceUID, {"SERIES", {tag::Modality, tag::SeriesInstanceUID, tag::SeriesNumber}}},
};

const RecordType ImageRecord{"IMAGE", {}};

/// Sequences and binary numbers are shared as they are.
void CopyKey(CMessage& record, const CMessage& instance, Tag key) {
    const SmartPtr<CDataElement> element = instance.GetAttribute(key);
    const VR vr = CDataDict::GetVR(key);
    if (element->IsEmpty()) {
        record.AddEmpty(key);
    } else if (vr == VR::SQ || vr == VR::US || vr == VR::UL) {
        record.SetAttribute(element);
    } else {
        record.AddString(key, element->GetString());
    }
}

/// Type 1C in the SR Document record, for a verified report only (PS3.3 Annex F): when it was last verified, which the
/// report gives in the items of its Verifying Observer Sequence.
void AddVerificationDateTime(CMessage& record, const CMessage& instance) {
    if (!EqualsIgnoreCase(instance.GetString(tag::VerificationFlag), "VERIFIED")) {
        return;
    }
    // A time that cannot be read comes before every other, and of two equal ones the later item's is taken.
    SmartPtr<CMessage> latest;
    std::optional<std::chrono::sys_time<std::chrono::microseconds>> latestTime;
    const std::string offset = instance.GetString(tag::TimezoneOffsetFromUTC);
    for (const SmartPtr<CMessage>& observer : instance.GetSequenceItems(tag::VerifyingObserverSequence)) {
        const std::string text = observer->GetString(tag::VerificationDateTime);
        if (const auto time = DateTimeInstant(text, offset); !text.empty() && (!latest || time >= latestTime)) {
            latest = observer;
            latestTime = time;
        }
    }
    // Like any other key that the file lacks, a time that the report does not give is written empty.
    if (latest) {
        CopyKey(record, *latest, tag::VerificationDateTime);
    } else {
        record.AddEmpty(tag::VerificationDateTime);
    }
}

/// Type 1C in the SR Document and Key Object Document records: the items that modify the document's title, each with
/// the Document Content Macro alone, which leaves out what they hold in turn (PS3.3 Annex F). Whatever else the
/// document contains is no key.
void AddTitleModifiers(CMessage& record, const CMessage& instance) {
    constexpr std::string_view ConceptModifier = "HAS CONCEPT MOD";
    constexpr Tag Relations[] = {tag::ObservationDateTime, tag::ObservationUID, tag::ContentSequence};
    std::vector<SmartPtr<CMessage>> modifiers;
    for (const SmartPtr<CMessage>& item : instance.GetSequenceItems(tag::ContentSequence)) {
        // One by reference has no content of its own.
        if (item->GetString(tag::RelationshipType) != ConceptModifier ||
            item->Has(tag::ReferencedContentItemIdentifier)) {
            continue;
        }
        SmartPtr<CMessage> modifier = Make<CMessage>();
        modifier->SetAttributes(item->Snapshot());
        for (const Tag relation : Relations) {
            modifier->RemoveAttribute(relation);
        }
        modifiers.push_back(std::move(modifier));
    }
    if (!modifiers.empty()) {
        record.SetSequence(tag::ContentSequence, modifiers);
    }
}

void AddReportKeys(CMessage& record, const CMessage& instance) {
    AddVerificationDateTime(record, instance);
    AddTitleModifiers(record, instance);
}

const RecordType OtherInstanceRecords[] = {
    {"PRESENTATION",
     {tag::ContentLabel, tag::ContentDescription, tag::PresentationCreationDate, tag::PresentationCreationTime,
      tag::ContentCreatorName, tag::ReferencedSeriesSequence},
     {uid::GrayscaleSoftcopyPresentationStateStorage}},
    {"RT DOSE", {tag::DoseSummationType}, {uid::RTDoseStorage}},
    {"RT STRUCTURE SET",
     {tag::StructureSetLabel, tag::StructureSetDate, tag::StructureSetTime},
     {uid::RTStructureSetStorage}},
    {"RT PLAN", {tag::RTPlanLabel, tag::RTPlanDate, tag::RTPlanTime}, {uid::RTPlanStorage}},
    {"RT TREAT RECORD",
     {tag::TreatmentDate, tag::TreatmentTime},
     {uid::RTBeamsTreatmentRecordStorage, uid::RTBrachyTreatmentRecordStorage, uid::RTTreatmentSummaryRecordStorage}},
    {"WAVEFORM",
     {tag::ContentDate, tag::ContentTime},
     {uid::TwelveLeadECGWaveformStorage, uid::GeneralECGWaveformStorage, uid::AmbulatoryECGWaveformStorage,
      uid::HemodynamicWaveformStorage, uid::CardiacElectrophysiologyWaveformStorage,
      uid::BasicVoiceAudioWaveformStorage}},
    {"SR DOCUMENT",
     {tag::CompletionFlag, tag::VerificationFlag, tag::ContentDate, tag::ContentTime, tag::ConceptNameCodeSequence},
     {uid::BasicTextSRStorage, uid::EnhancedSRStorage, uid::ComprehensiveSRStorage},
     AddReportKeys},
    {"KEY OBJECT DOC",
     {tag::ContentDate, tag::ContentTime, tag::ConceptNameCodeSequence},
     {uid::KeyObjectSelectionDocumentStorage},
     AddTitleModifiers},
    {"SPECTROSCOPY",
     {tag::ImageType, tag::ContentDate, tag::ContentTime, tag::ReferencedImageEvidenceSequence, tag::NumberOfFrames,
      tag::Rows, tag::Columns, tag::DataPointRows, tag::DataPointColumns},
     {uid::MRSpectroscopyStorage}},
};

const RecordType& InstanceRecordType(std::string_view sopClass) {
    for (const RecordType& type : OtherInstanceRecords) {
        if (std::ranges::count(type.sopClasses, sopClass) != 0) {
            return type;
        }
    }
    return ImageRecord;
}

SmartPtr<CMessage> MakeRecord(const RecordType& type, const CMessage& instance) {
    constexpr std::uint16_t InUse = 0xFFFF;
    SmartPtr<CMessage> record = Make<CMessage>();
    record->AddUS(tag::RecordInUseFlag, InUse);
    record->AddString(tag::DirectoryRecordType, type.name);
    if (!instance.GetString(tag::SpecificCharacterSet).empty()) {
        CopyKey(*record, instance, tag::SpecificCharacterSet);
    }
    for (const Tag key : type.keys) {
        CopyKey(*record, instance, key);
    }
    if (type.addOtherKeys) {
        type.addOtherKeys(*record, instance);
    }
    return record;
}

SmartPtr<CMessage> MakeInstanceRecord(const CMessage& instance, const ReferencedFile& file) {
    const std::string sopClass = instance.GetString(tag::SOPClassUID);
    const RecordType& type = InstanceRecordType(sopClass);
    SmartPtr<CMessage> record = MakeRecord(type, instance);
    record->AddString(tag::ReferencedFileID, file.path);
    record->AddString(tag::ReferencedSOPClassUIDInFile, sopClass);
    record->AddString(tag::ReferencedSOPInstanceUIDInFile, instance.GetString(tag::SOPInstanceUID));
    record->AddString(tag::ReferencedTransferSyntaxUIDInFile, file.transferSyntax);
    CopyKey(*record, instance, tag::InstanceNumber);
    if (const SmartPtr<CMessage> icon = &type == &ImageRecord ? file.makeIcon() : nullptr) {
        record->SetSingleItemSequence(tag::IconImageSequence, icon);
    }
    return record;
}

template <class Matches, class MakeChild>
CDispPtr<DicomDataSet> FindOrAddDirectoryChild(DicomDataSet& parent, Matches matches, MakeChild makeChild) {
    for (const CDispPtr<DicomDataSet>& child : parent.ChildRecords()) {
        if (matches(*child->Message())) {
            return child;
        }
    }
    return parent.Children()->AddMessage(makeChild());
}

bool SameText(const CMessage& record, Tag key, std::string_view value) {
    return EqualsIgnoreCase(record.GetAttribute(key)->GetString(), value);
}

/// Whether a record of the level stands for the instance's patient, study or series.
bool Identifies(const CMessage& record, const Level& level, const CMessage& instance) {
    const std::string identifier = instance.GetString(level.identifier);
    if (!identifier.empty() && record.GetString(level.identifier) == identifier) {
        return true;
    }
    const auto same = [&](Tag key) { return SameText(record, key, instance.GetString(key)); };
    return same(level.identifier) && std::ranges::all_of(level.confirming, same);
}

void IdentifyFileSet(CMessage& directory) {
    if (!directory.Has(tag::FileSetConsistencyFlag)) {
        directory.AddUS(tag::FileSetConsistencyFlag, 0);
    }
    if (!directory.Has(tag::FileSetID)) {
        directory.AddString(tag::FileSetID, "FS" + FormatCurrentTime(IDS_TIMESTAMP_FORMAT));
    }
    if (!directory.Has(tag::SOPInstanceUID)) {
        directory.AddString(tag::SOPInstanceUID, NewUID());
    }
}

/// The instance as its file holds it, which after lossy compression may be an instance of its own. A file in a syntax
/// that the module cannot write is made by something else, which is taken to keep the instance as it is.
SmartPtr<CMessage> InstanceInFile(CMessage& image, const std::string& transferSyntax) {
    try {
        return MessageToWrite(image, {.transferSyntax = transferSyntax});
    } catch (const DCM_Exception& error) {
        if (error.Number() != Error::UnsupportedTransferSyntax) {
            throw;
        }
        return &image;
    }
}

}  // namespace

CDispPtr<DicomDataSets> AddDirectoryRecords(DicomDataSet& directory, CMessage& image, const ReferencedFile& file) {
    const SmartPtr<CMessage> written = InstanceInFile(image, file.transferSyntax);
    const CMessage& instance = *written;
    IdentifyFileSet(*directory.Message());
    CDispPtr<DicomDataSets> records = Make<DicomDataSets>();
    CDispPtr<DicomDataSet> parent = &directory;
    for (const Level& level : UpperLevels) {
        parent = FindOrAddDirectoryChild(
            *parent, [&](const CMessage& record) { return Identifies(record, level, instance); },
            [&] { return MakeRecord(level.type, instance); });
        records->Items().Add(parent);
    }
    const std::string uid = instance.GetString(tag::SOPInstanceUID);
    records->Items().Add(FindOrAddDirectoryChild(
        *parent, [&](const CMessage& record) { return SameText(record, tag::ReferencedSOPInstanceUIDInFile, uid); },
        [&] { return MakeInstanceRecord(instance, file); }));
    return records;
}

}  // namespace halvane
