#pragma once

#include <string>
#include <vector>

#include "com/event.h"
#include "data/dicom_data_set.h"
#include "net/dicom_connection.h"
#include "net/dicom_contexts.h"

namespace halvane {

struct ProviderEventIds {
    DISPID queryRequest;
    DISPID infoMessage;
    DISPID eventReport;
    DISPID associationRequest;
    DISPID actionComplete;
    DISPID normalisedReceived;
    DISPID verifyReceived;
    DISPID associationRequest2;
    DISPID associationClosed;
    DISPID actionUpdate;
};

/// The events that every provider fires alike, each class under dispatch ids of its own. Those for a received image
/// differ, and are the class's own.
struct ProviderEvents {
    using Connection = CDispPtr<DicomConnection>;

    explicit ProviderEvents(const ProviderEventIds& ids);

    /// For the class's description: these and its own, in the order of their ids.
    std::vector<EventDescription> With(std::vector<EventDescription> ownEvents) const;

    Event<Connection> queryRequest;
    Event<short, std::string> infoMessage;
    Event<Connection, short, CDispPtr<DicomDataSet>, long&> eventReport;
    Event<std::string, std::string, std::string, long, bool&, CDispPtr<DicomContexts>> associationRequest;
    Event<Connection, std::string, Variant, bool, std::string> actionComplete;
    Event<Connection> normalisedReceived;
    Event<long&> verifyReceived;
    Event<Connection, bool&> associationRequest2;
    Event<Connection> associationClosed;
    Event<Connection, std::string, Variant, std::string, long, long, long> actionUpdate;
};

}  // namespace halvane
