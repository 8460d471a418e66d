/*
 * Describes the events that a provider fires at its host, each by an id, a name, the names of its
 * parameters and a help text. The constructor pairs the fixed texts with ids chosen by the caller,
 * and With merges the descriptions with the owner's own into one list ordered by id.
 */
#include "net/provider_events.h"

#include <algorithm>

namespace halvane {

// The two association request events share a help text but not a shape: the first passes the
// details of the request one by one, the second a Connection.
ProviderEvents::ProviderEvents(const ProviderEventIds& ids)
    : queryRequest(ids.queryRequest, "QueryRequest", {"Connection"}, "fired when a Query request is received"),
      infoMessage(ids.infoMessage, "InfoMessage", {"InfoType", "Text"},
                  "Passes information back to the container for error messages and notifications originating from "
                  "the DICOM interface"),
      eventReport(ids.eventReport, "EventReport", {"Connection", "EventID", "dataset", "Status"},
                  "fired when an N-EVENT-REPORT notification is received"),
      associationRequest(ids.associationRequest, "AssociationRequest",
                         {"CallingAE", "CalledAE", "CallingIPAddress", "Association", "isOK", "Contexts"},
                         "fired when the server receives a DICOM association request"),
      actionComplete(ids.actionComplete, "ActionComplete", {"Connection", "Action", "Tag", "Success", "ErrorMessage"},
                     "fired when transmission of requests on a DicomConnection object is complete"),
      normalisedReceived(ids.normalisedReceived, "NormalisedReceived", {"Connection"},
                         "fired when a request for a normalised operation is received"),
      verifyReceived(ids.verifyReceived, "VerifyReceived", {"Status"},
                     "fired when an incoming C-ECHO request is received"),
      associationRequest2(ids.associationRequest2, "AssociationRequest2", {"Connection", "isOK"},
                          "fired when the server receives a DICOM association request"),
      associationClosed(ids.associationClosed, "AssociationClosed", {"Connection"},
                        "fired when an incoming association is closed"),
      actionUpdate(ids.actionUpdate, "ActionUpdate",
                   {"Connection", "Action", "Tag", "ResponseType", "LastResponse", "LastDataSet", "LastImage"},
                   "fired when intermediate responses are received from the remote application") {}

std::vector<EventDescription> ProviderEvents::With(std::vector<EventDescription> ownEvents) const {
    // An event added to the constructor must be added here too, or it will be missing from the
    // list.
    std::vector<EventDescription> events{queryRequest,      infoMessage,        eventReport,    associationRequest,
                                         actionComplete,    normalisedReceived, verifyReceived, associationRequest2,
                                         associationClosed, actionUpdate};
    events.insert(events.end(), ownEvents.begin(), ownEvents.end());
    // Shared ids 1 and 4 with an own id 3 come out as 1, 3, 4. Equal ids are all kept, in no
    // particular order, because this sort is not stable.
    std::ranges::sort(events, {}, &EventDescription::id);
    return events;
}

}  // namespace halvane
