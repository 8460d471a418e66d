#pragma once

#include <string>

#include "data/message.h"

namespace halvane {

/// What a query or a retrieval asks for. An empty key matches everything.
struct QueryKeys {
    std::string root = "PATIENT";
    std::string level = "PATIENT";

    /// As the host gave them: the identifier's character set is chosen for them.
    std::wstring name;
    std::wstring patientId;
    std::string sex;
    /// A date or a range of dates, sent as written.
    std::string dateOfBirth;
    std::string studyDate;
    std::string studyUid;
    std::string seriesUid;
    /// For retrievals only.
    std::string instanceUid;
};

/// Raises unless the root is a query/retrieve information model that has the level.
void CheckRootAndLevel(const QueryKeys& keys);

/// For a C-FIND: the keys to match, and the usual return keys of the level. An identifier with keys beyond ASCII names
/// the character set that they are in.
SmartPtr<CMessage> BuildIdentifier(const QueryKeys& keys);

/// For a C-GET or C-MOVE: the unique keys down to the level.
SmartPtr<CMessage> BuildRetrieveIdentifier(const QueryKeys& keys);

}  // namespace halvane
