#include "net/incoming_request.h"

#include <string_view>

#include "frame/uids.h"
#include "net/connection_registry.h"

namespace halvane {
namespace {

const char* OperationName(CommandField field) {
    using enum CommandField;
    // clang-format off
    switch (field) {
        case CStoreRequest:       return "C-STORE";
        case CGetRequest:         return "C-GET";
        case CFindRequest:        return "C-FIND";
        case CMoveRequest:        return "C-MOVE";
        case CEchoRequest:        return "C-ECHO";
        case NEventReportRequest: return "N-EVENT-REPORT";
        case NGetRequest:         return "N-GET";
        case NSetRequest:         return "N-SET";
        case NActionRequest:      return "N-ACTION";
        case NCreateRequest:      return "N-CREATE";
        case NDeleteRequest:      return "N-DELETE";
        default:                  ThrowDicomError(Error::BadCommand);
    }
    // clang-format on
}

/// Empty for a class that has none.
const char* QueryRoot(const std::string& sopClass) {
    if (sopClass == uid::ModalityWorklistFind) {
        return "WORKLIST";
    }
    if (sopClass == uid::GeneralPurposeWorklistFind) {
        return "GP-WORKLIST";
    }
    // PS3.4 C.6: the digit after this stem names the information model.
    constexpr std::size_t modelPosition = std::string_view("1.2.840.10008.5.1.4.1.2.").size();
    switch (sopClass.size() > modelPosition ? sopClass[modelPosition] : ' ') {
        case '1':
            return "PATIENT";
        case '2':
            return "STUDY";
        case '3':
            return "PATIENT/STUDY";
        default:
            return "";
    }
}

}  // namespace

IncomingRequest IncomingRequest::From(const DimseMessage& request) {
    using enum CommandField;
    const CommandField field = request.Field();
    IncomingRequest incoming{.field = field, .operation = OperationName(field)};
    incoming.Show(request);
    if (field == CFindRequest || field == CGetRequest || field == CMoveRequest) {
        incoming.root = QueryRoot(request.SOPClass());
    } else if (field == CStoreRequest && request.command->Has(tag::MoveOriginatorMessageID)) {
        incoming.moveOriginator = FindRequester(request.command->GetUS(tag::MoveOriginatorMessageID));
    }
    return incoming;
}

void IncomingRequest::Show(const DimseMessage& shown) {
    message = shown;
    dataSet = Make<DicomDataSet>(shown.dataSet ? shown.dataSet : Make<CMessage>());
}

}  // namespace halvane
