#include "net/query_keys.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

#include "data/dictionary.h"
#include "data/host_text.h"
#include "frame/error.h"
#include "net/query_text.h"

namespace halvane {
namespace {

struct RootAndLevel {
    std::string_view root;
    std::string_view level;

    bool operator==(const RootAndLevel&) const = default;
};

/// PS3.4 section C.6.
constexpr RootAndLevel ModelLevels[] = {
    {"PATIENT", "PATIENT"}, {"PATIENT", "STUDY"},         {"PATIENT", "SERIES"},
    {"PATIENT", "IMAGE"},   {"STUDY", "STUDY"},           {"STUDY", "SERIES"},
    {"STUDY", "IMAGE"},     {"PATIENT/STUDY", "PATIENT"}, {"PATIENT/STUDY", "STUDY"},
};

void AddReturnKeys(CMessage& identifier, std::initializer_list<Tag> tags) {
    for (const Tag key : tags) {
        identifier.AddEmpty(key);
    }
}

void AddKeysOfLevel(CMessage& identifier, const QueryKeys& keys) {
    if (keys.level == "PATIENT") {
        return;
    }
    if (keys.level == "STUDY") {
        identifier.AddString(tag::StudyDate, keys.studyDate);
        AddReturnKeys(identifier, {tag::StudyTime, tag::AccessionNumber, tag::StudyID, tag::ReferringPhysicianName,
                                   tag::StudyDescription, tag::PatientAge, tag::PatientSize, tag::PatientWeight});
        return;
    }
    identifier.AddString(tag::SeriesInstanceUID, keys.seriesUid);
    if (keys.level == "SERIES") {
        AddReturnKeys(identifier, {tag::Modality, tag::SeriesDescription, tag::SeriesNumber, tag::BodyPartExamined});
    } else if (keys.level == "IMAGE") {
        AddReturnKeys(identifier,
                      {tag::SOPInstanceUID, tag::SOPClassUID, tag::InstanceNumber, tag::SamplesPerPixel, tag::Rows,
                       tag::Columns, tag::BitsAllocated, tag::BitsStored, tag::PixelRepresentation});
    }
}

/// With the character set that the text keys among them need.
SmartPtr<CMessage> NewIdentifier(const QueryKeys& keys, std::span<const std::wstring> textKeys) {
    auto identifier = Make<CMessage>();
    if (const std::string_view characterSet = CharacterSetForKeys(textKeys); !characterSet.empty()) {
        identifier->AddString(tag::SpecificCharacterSet, characterSet);
    }
    identifier->AddString(tag::QueryRetrieveLevel, keys.level);
    return identifier;
}

void AddTextKey(CMessage& identifier, Tag tag, std::wstring_view key) {
    identifier.AddString(tag, HostTextToValue(key, CDataDict::GetVR(tag), identifier));
}

}  // namespace

void CheckRootAndLevel(const QueryKeys& keys) {
    if (keys.root == "WORKLIST" || keys.root == "GP-WORKLIST") {
        ThrowDicomError(Error::WorklistNeedsRawQuery);
    }
    if (std::ranges::count(ModelLevels, RootAndLevel{keys.root, keys.level}) == 0) {
        ThrowDicomError(Error::IllegalRootAndQueryLevel);
    }
}

SmartPtr<CMessage> BuildIdentifier(const QueryKeys& keys) {
    const bool hasPatientKeys = keys.level == keys.root;
    const std::vector<std::wstring> textKeys =
        hasPatientKeys ? std::vector{keys.patientId, keys.name} : std::vector{keys.patientId};
    const SmartPtr<CMessage> identifier = NewIdentifier(keys, textKeys);
    AddTextKey(*identifier, tag::PatientID, keys.patientId);
    identifier->AddEmpty(tag::RetrieveAETitle);
    if (keys.level != "PATIENT" || keys.root != "PATIENT") {
        identifier->AddString(tag::StudyInstanceUID, keys.studyUid);
    }
    if (hasPatientKeys) {
        AddTextKey(*identifier, tag::PatientName, keys.name);
        identifier->AddString(tag::PatientBirthDate, keys.dateOfBirth);
        identifier->AddString(tag::PatientSex, keys.sex);
    }
    AddKeysOfLevel(*identifier, keys);
    return identifier;
}

SmartPtr<CMessage> BuildRetrieveIdentifier(const QueryKeys& keys) {
    struct UniqueKey {
        std::string_view level;
        Tag tag;
        std::string_view value;
    };
    const UniqueKey uids[] = {
        {"STUDY", tag::StudyInstanceUID, keys.studyUid},
        {"SERIES", tag::SeriesInstanceUID, keys.seriesUid},
        {"IMAGE", tag::SOPInstanceUID, keys.instanceUid},
    };

    const SmartPtr<CMessage> identifier = NewIdentifier(keys, std::span(&keys.patientId, 1));
    AddTextKey(*identifier, tag::PatientID, keys.patientId);
    if (keys.level == "PATIENT") {
        return identifier;
    }
    for (const UniqueKey& key : uids) {
        identifier->AddString(key.tag, key.value);
        if (key.level == keys.level) {
            break;
        }
    }
    return identifier;
}

}  // namespace halvane
