/*
 * Connects an object's events to the sinks of its hosts, and tells hosts about its class. An
 * EventSource holds the connection points; a host finds one by its outgoing interface or by
 * enumeration, then Advise stores the sink under a cookie, which Unadvise takes back. Points and
 * source pass AddRef and Release on to their owner, so a reference to either keeps the whole
 * object alive. A point's lock guards its list of connections, and enumerators work on copies, so
 * they need no lock while a host steps through them.
 */
#include "com/connection_point.h"

#include <algorithm>

#include "com/dispatch_exception.h"
#include "com/dispatch_object.h"
#include "platform/query_interface.h"

namespace halvane {
namespace {

// An item as a host receives it, with a reference of its own.

IConnectionPoint* HandOut(CInterfacePtr<IConnectionPoint> point) {
    // The parameter has a reference of its own, and Detach passes that one to the host without a
    // Release, so an item that was copied into it keeps its own.
    return point.Detach();
}

CONNECTDATA HandOut(ConnectionPoint::Connection connection) {
    return {.pUnk = connection.sink.Detach(), .dwCookie = connection.cookie};
}

/// Enumerates the items that there were when it was made.
template <class Interface, class Item>
class SnapshotEnumerator final : public ComObject<Interface> {
public:
    SnapshotEnumerator(std::vector<Item> items, std::size_t position) : items_(std::move(items)), position_(position) {}

    STDMETHODIMP Next(ULONG count, decltype(HandOut(Item{}))* items, ULONG* fetched) override {
        if (!items || (!fetched && count > 1)) {
            return E_POINTER;
        }
        const std::size_t first = position_;
        // Skip moves position_ and stops at the end, so the loop covers just the items passed
        // over. With 5 items, position 3 and a count of 4, it hands out 2 and returns S_FALSE.
        const HRESULT result = Skip(count);
        for (std::size_t i = first; i < position_; ++i) {
            *items++ = HandOut(items_[i]);
        }
        if (fetched) {
            *fetched = position_ - first;
        }
        return result;
    }

    STDMETHODIMP Skip(ULONG count) override {
        // position_ never passes the size, so the subtraction cannot wrap.
        const std::size_t skipped = std::min<std::size_t>(count, items_.size() - position_);
        position_ += skipped;
        return skipped == count ? S_OK : S_FALSE;
    }

    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(Interface** clone) override {
        return Deliver(clone, [&] { return Make<SnapshotEnumerator>(items_, position_); });
    }

private:
    std::vector<Item> items_;
    std::size_t position_;
};

template <class Interface, class Item>
CInterfacePtr<Interface> Enumerate(std::vector<Item> items) {
    return Make<SnapshotEnumerator<Interface, Item>>(std::move(items), 0);
}

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer& container, REFIID outgoing)
    : InterfacePart(container), container_(container), outgoing_(outgoing) {}

std::vector<ConnectionPoint::Connection> ConnectionPoint::Connections() const {
    const std::scoped_lock lock(lock_);
    return connections_;
}

// Replaces the forwarding of InterfacePart: a point has an identity of its own, so asking it for
// the container's interfaces fails. Its references still count for the owner.
STDMETHODIMP ConnectionPoint::QueryInterface(REFIID id, void** result) {
    if (!result) {
        return E_POINTER;
    }
    *result = id == IID_IUnknown || id == IID_IConnectionPoint ? HandOut(this) : nullptr;
    return *result ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* id) {
    if (!id) {
        return E_POINTER;
    }
    *id = outgoing_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    return Deliver(container, [&] { return SmartPtr(&container_); });
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) {
        return E_POINTER;
    }
    *cookie = 0;
    return Guarded([&] {
        // Runs the sink's own code, so it comes before the lock. If the sink lacks the interface,
        // the cookie stays 0.
        const CInterfacePtr<IUnknown> outgoing = Query<IUnknown>(sink, outgoing_);
        if (!outgoing) {
            return CONNECT_E_CANNOTCONNECT;
        }
        const std::scoped_lock lock(lock_);
        connections_.push_back({++lastCookie_, outgoing});
        *cookie = lastCookie_;
        return S_OK;
    });
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    CInterfacePtr<IUnknown> sink;  // released after the lock, because that runs the host's code
    const std::scoped_lock lock(lock_);
    const auto found = std::ranges::find(connections_, cookie, &Connection::cookie);
    if (found == connections_.end()) {
        return CONNECT_E_NOCONNECTION;
    }
    // Moved out first, so that the erase finds an empty pointer and doesn't release the sink under
    // the lock.
    sink = std::move(found->sink);
    connections_.erase(found);
    return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** enumerator) {
    return Deliver(enumerator, [&] { return Enumerate<IEnumConnections>(Connections()); });
}

EventSource::EventSource(IUnknown& owner, const ClassDescription& description)
    : InterfacePart(owner), classInformation_(owner, description) {
    AddPoint(description.EventsId());
}

ConnectionPoint& EventSource::AddPoint(REFIID outgoing) {
    return points_.emplace_back(*this, outgoing);
}

// The pointer carries no reference; the caller has to add one, as ComObject::QueryInterface does.
IUnknown* EventSource::FindInterface(REFIID id) {
    if (id == IID_IProvideClassInfo || id == IID_IProvideClassInfo2) {
        return &classInformation_;
    }
    return id == IID_IConnectionPointContainer ? this : nullptr;
}

STDMETHODIMP EventSource::EnumConnectionPoints(IEnumConnectionPoints** enumerator) {
    return Deliver(enumerator, [&] {
        std::vector<CInterfacePtr<IConnectionPoint>> points;
        for (ConnectionPoint& point : points_) {
            // Each pointer holds a reference that reaches the owner, so the enumerator keeps the
            // object alive.
            points.emplace_back(&point);
        }
        return Enumerate<IEnumConnectionPoints>(std::move(points));
    });
}

STDMETHODIMP EventSource::FindConnectionPoint(REFIID outgoing, IConnectionPoint** point) {
    if (!point) {
        return E_POINTER;
    }
    const auto found = std::ranges::find(points_, outgoing, &ConnectionPoint::OutgoingId);
    *point = found == points_.end() ? nullptr : HandOut(&*found);
    return *point ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP EventSource::ClassInformation::GetClassInfo(ITypeInfo** information) {
    return Deliver(information, [&] { return LoadTypeInfo(description_.ClassId()); });
}

STDMETHODIMP EventSource::ClassInformation::GetGUID(DWORD kind, GUID* id) {
    if (!id) {
        return E_POINTER;
    }
    // The one kind that is answered; for others the host gets a zeroed id with the error.
    const bool known = kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID;
    *id = known ? description_.EventsId() : GUID{};
    return known ? S_OK : E_INVALIDARG;
}

}  // namespace halvane
