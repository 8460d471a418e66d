#include "frame/query_root.h"

#include "frame/error.h"
#include "frame/uids.h"
#include "platform/text.h"

namespace halvane {
namespace {

struct QueryModel {
    std::string_view root;
    CommandField request;
    std::string_view sopClass;
};

constexpr QueryModel QueryModels[] = {
    {"PATIENT", CommandField::CFindRequest, uid::PatientRootFind},
    {"PATIENT", CommandField::CMoveRequest, uid::PatientRootMove},
    {"PATIENT", CommandField::CGetRequest, uid::PatientRootGet},
    {"STUDY", CommandField::CFindRequest, uid::StudyRootFind},
    {"STUDY", CommandField::CMoveRequest, uid::StudyRootMove},
    {"STUDY", CommandField::CGetRequest, uid::StudyRootGet},
    {"PATIENT/STUDY", CommandField::CFindRequest, uid::PatientStudyOnlyFind},
    {"PATIENT/STUDY", CommandField::CMoveRequest, uid::PatientStudyOnlyMove},
    {"PATIENT/STUDY", CommandField::CGetRequest, uid::PatientStudyOnlyGet},
    {"WORKLIST", CommandField::CFindRequest, uid::ModalityWorklistFind},
    {"GP-WORKLIST", CommandField::CFindRequest, uid::GeneralPurposeWorklistFind},
};

}  // namespace

std::string QueryRootToSOPClass(std::string_view root, CommandField request) {
    for (const QueryModel& model : QueryModels) {
        if (model.request == request && EqualsIgnoreCase(model.root, root)) {
            return std::string(model.sopClass);
        }
    }
    if (root.empty() || !IsNumericUID(root)) {
        ThrowDicomError(Error::InvalidQueryRoot, root);
    }
    return std::string(root);
}

bool IsNumericUID(std::string_view text) {
    return text.find_first_not_of(".0123456789") == text.npos;
}

std::string SOPClassFamily(std::string_view sopClass) {
    constexpr std::string_view Family = uid::GeneralPurposeWorklistFamily;
    return std::string(sopClass.starts_with(Family) ? Family : sopClass);
}

}  // namespace halvane
