/*
 * Checks how an object offers its events through COM connection points, with a small Bell class as
 * the source. Sinks connect to a point, are called in turn by Fire and may disconnect at any time.
 * The later tests count references and look the Bell up by address, to show which objects keep
 * which others alive.
 */
#include "com/connection_point.h"

#include <gtest/gtest.h>

#include "com/dispatch_object.h"
#include "support/event_sink.h"

namespace halvane::test {
namespace {

const Event<std::string, long&, bool&> Rang{1, "Rang", {"Tune", "Volume", "isHeard"}, ""};
const Event<> Stopped{2, "Stopped", {}, ""};

class Bell final : public DispatchObject {
public:
    static const ClassDescription& Class() {
        static const ClassDescription description{"Bell", ClassNumber::None, "", {}, {{Rang, Stopped}}};
        return description;
    }
    const ClassDescription& Description() const override { return Class(); }

    // Must stay ahead of changes, whose initialiser calls AddPoint on it, because members are
    // built in order of declaration.
    EventSource events{*this, Class()};
    ConnectionPoint& changes = events.AddPoint(IID_IPropertyNotifySink);

private:
    IUnknown* FindInterface(REFIID id) override { return events.FindInterface(id); }
};

IID OutgoingId(IConnectionPoint& point) {
    IID id{};
    Check(point.GetConnectionInterface(&id));
    return id;
}

class Events : public testing::Test {
protected:
    CInterfacePtr<IConnectionPoint> Point() const {
        CInterfacePtr<IConnectionPoint> point;
        Check(bell->events.FindConnectionPoint(Bell::Class().EventsId(), point.Receive()));
        return point;
    }

    CDispPtr<Bell> bell = Make<Bell>();
};

// Sinks are called in the order they connected, each seeing what the one before it stored: 3 + 1
// is 4, times 10 is 40. The other order would give 31.
TEST_F(Events, ArgumentsByReferencePassFromSinkToSinkAndBackDespiteAFailure) {
    EventSink first(bell);
    EventSink failing(bell);
    EventSink last(bell);
    first.On(Rang.id, [](IncomingCall& call) { call.Set(1, call[1].Long() + 1); });
    failing.On(Rang.id, [](IncomingCall& call) { call.status = E_FAIL; });
    last.On(Rang.id, [](IncomingCall& call) {
        call.Set(1, call[1].Long() * 10);
        call.Set(2, call[0].Text() == "peal");
    });
    long volume = 3;
    bool heard = false;
    bell->events.Fire(Rang, "peal", volume, heard);
    EXPECT_EQ(volume, 40);
    EXPECT_TRUE(heard);
}

TEST_F(Events, ASinkMayDisconnectWhileItIsCalled) {
    std::optional<EventSink> once(bell);
    EventSink always(bell);
    std::string calls;
    // Destroying the sink in its own handler ends the connection while Fire is still going through
    // the sinks. The next sink must be called all the same, and the second Fire must reach that
    // one alone.
    once->On(Stopped.id, [&](IncomingCall&) {
        once.reset();
        calls += "once ";
    });
    always.On(Stopped.id, [&](IncomingCall&) { calls += "always "; });
    bell->events.Fire(Stopped);
    bell->events.Fire(Stopped);
    EXPECT_EQ(calls, "once always always ");
}

TEST_F(Events, WhatIsNotThereIsRefused) {
    // Starts at 1 so that the check for 0 shows that a failed Advise clears it.
    DWORD cookie = 1;
    EXPECT_EQ(Point()->Advise(Make<FakeObject>().Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0U);
    EXPECT_EQ(Point()->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    CInterfacePtr<IConnectionPoint> point;
    EXPECT_EQ(bell->events.FindConnectionPoint(IID_IStream, point.Receive()), CONNECT_E_NOCONNECTION);
}

TEST_F(Events, PointsAreEnumeratedAndKeepTheirOwnerAlive) {
    const long address = bell->Address();
    CInterfacePtr<IEnumConnectionPoints> points;
    Check(bell->events.EnumConnectionPoints(points.Receive()));
    // From here the enumerator alone holds the Bell, later the point and finally the container.
    // The fixture's Point() can no longer be used.
    bell.Release();

    CInterfacePtr<IConnectionPoint> point;
    for (const IID& expected : {Bell::Class().EventsId(), IID_IPropertyNotifySink}) {
        ASSERT_EQ(points->Next(1, point.Receive(), nullptr), S_OK);
        EXPECT_EQ(OutgoingId(*point), expected);
    }
    EXPECT_EQ(points->Skip(1), S_FALSE);
    points.Release();

    // The point has an identity of its own: it does not answer for the owner's IDispatch, which is
    // reached through the container.
    EXPECT_FALSE(Query<IDispatch>(point.Get()));
    CInterfacePtr<IConnectionPointContainer> container;
    Check(point->GetConnectionPointContainer(container.Receive()));
    point.Release();
    EXPECT_EQ(Query<IDispatch>(container.Get()).Get(), DispatchObject::FromAddress(address).Get());
    container.Release();
    EXPECT_FALSE(DispatchObject::FromAddress(address));
}

TEST_F(Events, ConnectionsAreEnumeratedAsTheyWere) {
    const auto sink = Make<FakeObject>(Bell::Class().EventsId());
    DWORD cookies[3];
    for (DWORD& cookie : cookies) {
        Check(Point()->Advise(sink.Get(), &cookie));
    }
    CInterfacePtr<IEnumConnections> connections;
    Check(Point()->EnumConnections(connections.Receive()));
    // The enumerator took its list beforehand, so cookies[1] is still found below.
    Check(Point()->Unadvise(cookies[1]));

    CInterfacePtr<IEnumConnections> clone;
    EXPECT_EQ(connections->Skip(1), S_OK);
    Check(connections->Clone(clone.Receive()));
    CONNECTDATA found[3]{};
    ULONG fetched = 0;
    EXPECT_EQ(clone->Next(3, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2U);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(found[i].dwCookie, cookies[i + 1]);
        // Next hands over a reference with each pUnk, and Adopt takes it without adding another,
        // so it is released here.
        EXPECT_EQ(CInterfacePtr<IUnknown>::Adopt(found[i].pUnk).Get(), sink.Get());
    }

    clone.Release();
    connections.Release();
    bell.Release();
    // The return value reveals the count: the test's own reference and this new one. The Bell and
    // both enumerators have therefore given up theirs.
    EXPECT_EQ(sink->AddRef(), 2U);
    sink->Release();
}

}  // namespace
}  // namespace halvane::test
