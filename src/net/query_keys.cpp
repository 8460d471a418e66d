#include "net/query_keys.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "frame/error.h"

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
    auto identifier = Make<CMessage>();
    identifier->AddString(tag::QueryRetrieveLevel, keys.level);
    identifier->AddString(tag::PatientID, keys.patientId);
    identifier->AddEmpty(tag::RetrieveAETitle);
    if (keys.level != "PATIENT" || keys.root != "PATIENT") {
        identifier->AddString(tag::StudyInstanceUID, keys.studyUid);
    }
    if (keys.level == keys.root) {
        identifier->AddString(tag::PatientName, keys.name);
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
    const UniqueKey uniqueKeys[] = {
        {"PATIENT", tag::PatientID, keys.patientId},
        {"STUDY", tag::StudyInstanceUID, keys.studyUid},
        {"SERIES", tag::SeriesInstanceUID, keys.seriesUid},
        {"IMAGE", tag::SOPInstanceUID, keys.instanceUid},
    };

    auto identifier = Make<CMessage>();
    identifier->AddString(tag::QueryRetrieveLevel, keys.level);
    for (const UniqueKey& key : uniqueKeys) {
        identifier->AddString(key.tag, key.value);
        if (key.level == keys.level) {
            break;
        }
    }
    return identifier;
}

}  // namespace halvane
