#pragma once

#include "data/message.h"
#include "frame/automation_object.h"

namespace halvane {

/// A host's or plug-in's view of the elements of a message.
class DicomAttributes final : public AddressCmdTarget {
public:
    explicit DicomAttributes(SmartPtr<CMessage> message) : message_(std::move(message)) {}

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    const SmartPtr<CMessage>& Message() const { return message_; }

private:
    SmartPtr<CMessage> message_;
};

}  // namespace halvane
