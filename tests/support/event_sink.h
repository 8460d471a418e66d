#pragma once

#include <string_view>

#include "support/fake_object.h"

namespace halvane::test {

/// A host's connection to the events of an object, which it keeps alive:
///
///     EventSink events(server);
///     events.On("ImageReceived", [&](IncomingCall& call) { call.Set(2, 0); });
class EventSink {
public:
    explicit EventSink(const Variant& source);
    ~EventSink();
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    void On(DISPID event, FakeObject::Handler handler) { sink_->On(event, std::move(handler)); }
    /// Finds the event in the object's type information, as a script host does.
    void On(std::string_view event, FakeObject::Handler handler);

private:
    CInterfacePtr<IProvideClassInfo2> source_;
    CInterfacePtr<IConnectionPoint> point_;
    SmartPtr<FakeObject> sink_;
    DWORD cookie_ = 0;
};

}  // namespace halvane::test
