#pragma once

#include <algorithm>
#include <list>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/com_object.h"
#include "com/event.h"
#include "com/member.h"
#include "platform/critical_section.h"

namespace halvane {

/// The sinks of one outgoing interface, in the order in which they were connected. It shares its container's lifetime
/// but, as COM requires, not its identity.
class ConnectionPoint final : public InterfacePart<IConnectionPoint> {
public:
    struct Connection {
        DWORD cookie;
        /// The sink's outgoing interface.
        CInterfacePtr<IUnknown> sink;
    };

    ConnectionPoint(IConnectionPointContainer& container, REFIID outgoing);

    const IID& OutgoingId() const { return outgoing_; }

    /// The sinks as they are now, safe to call whoever connects or disconnects meanwhile. `Interface` is the outgoing
    /// interface, or IDispatch for a dispatch interface.
    template <class Interface>
    std::vector<CInterfacePtr<Interface>> Sinks() const {
        std::vector<CInterfacePtr<Interface>> sinks;
        for (const Connection& connection : Connections()) {
            sinks.emplace_back(static_cast<Interface*>(connection.sink.Get()));
        }
        return sinks;
    }

    STDMETHODIMP QueryInterface(REFIID id, void** result) override;
    STDMETHODIMP GetConnectionInterface(IID* id) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** enumerator) override;

private:
    std::vector<Connection> Connections() const;

    IConnectionPointContainer& container_;
    IID outgoing_;
    mutable CriticalSection lock_;
    std::vector<Connection> connections_;
    DWORD lastCookie_ = 0;
};

/// The member with which an automation object fires the events of its class:
///
///     IUnknown* FindInterface(REFIID id) override {
///         IUnknown* found = events_.FindInterface(id);
///         return found ? found : DispatchObject::FindInterface(id);
///     }
///     EventSource events_{*this, Class()};
class EventSource final : public InterfacePart<IConnectionPointContainer> {
public:
    EventSource(IUnknown& owner, const ClassDescription& description);

    /// Calls the sinks on this thread. One of them may release the owner, so the caller holds a reference.
    template <class... Parameters>
    void Fire(const Event<Parameters...>& event, std::type_identity_t<Parameters>... arguments) const {
        if (freezes_ == 0) {
            event.Fire(points_.front().Sinks<IDispatch>(), std::forward<Parameters>(arguments)...);
        }
    }

    /// Whether an event fired now would reach anybody.
    bool IsHeard() const { return freezes_ == 0 && !points_.front().Sinks<IDispatch>().empty(); }

    /// For a control's container that cannot take events. They are dropped until every freeze has been undone.
    void Freeze(bool freeze) { freezes_ = std::max(0, freezes_ + (freeze ? 1 : -1)); }

    /// A point for a further outgoing interface; to be added while the owner is being constructed.
    ConnectionPoint& AddPoint(REFIID outgoing);

    /// IConnectionPointContainer, IProvideClassInfo and IProvideClassInfo2; otherwise null.
    IUnknown* FindInterface(REFIID id);

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** enumerator) override;
    STDMETHODIMP FindConnectionPoint(REFIID outgoing, IConnectionPoint** point) override;

private:
    /// How a script host learns which events there are.
    class ClassInformation final : public InterfacePart<IProvideClassInfo2> {
    public:
        ClassInformation(IUnknown& owner, const ClassDescription& description)
            : InterfacePart(owner), description_(description) {}

        STDMETHODIMP GetClassInfo(ITypeInfo** information) override;
        STDMETHODIMP GetGUID(DWORD kind, GUID* id) override;

    private:
        const ClassDescription& description_;
    };

    ClassInformation classInformation_;
    /// The first is for the class's events.
    std::list<ConnectionPoint> points_;
    int freezes_ = 0;
};

}  // namespace halvane
