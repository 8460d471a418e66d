#pragma once

#include <cstdint>
#include <string>

#include "frame/host_value.h"
#include "frame/log.h"
#include "net/dimse.h"
#include "platform/variant.h"

namespace halvane {

class DicomConnection;

/// The first argument of the InfoMessage event.
enum class InfoType : short { Error = 1, Warning = 2, Information = 3, Detail = 4 };

constexpr LogLevel InfoTypeToLogLevel(InfoType type) {
    switch (type) {
        case InfoType::Error:
            return LogLevel::Errors;
        case InfoType::Warning:
            return LogLevel::Warnings;
        case InfoType::Information:
            return LogLevel::Associations;
        case InfoType::Detail:
            return LogLevel::Details;
    }
    return LogLevel::None;
}

/// An operation of a connection, as its events name it.
struct Action {
    std::string name;
    /// The connection's Tag when the operation was started.
    HostValue tag;
};

/// One response of a running operation.
struct ActionProgress {
    /// "Response", "DataSet" or "Image".
    std::string responseType;
    long lastResponse = 0;
    long lastDataSet = 0;
    long lastImage = 0;
};

/// How a connection reaches the provider (a server or a viewer) whose host receives its events. Any thread may call,
/// and the link outlives the provider: once that has gone, notices are dropped.
class ProviderLink : public CReferenceCount {
public:
    /// False once the provider has begun to close.
    virtual bool IsOpen() const = 0;
    virtual long DefaultStatus() const = 0;

    // These return at once; the event follows on the host's thread, holding a reference on the connection until then.

    /// Also logs the text.
    virtual void InfoMessage(InfoType type, int association, const std::string& text) = 0;
    /// An empty error text means success.
    virtual void SendActionComplete(DicomConnection& connection, const Action& action, const std::string& error) = 0;
    virtual void SendActionUpdate(DicomConnection& connection, const Action& action,
                                  const ActionProgress& progress) = 0;
    virtual void PostEventReport(DicomConnection& connection, const DimseMessage& request) = 0;

    /// Waits for the status that the host gives; on the host's own thread the event is fired there and then.
    virtual std::uint16_t SendEventReport(DicomConnection& connection, const DimseMessage& request) = 0;
};

}  // namespace halvane
