#include "support/event_sink.h"

#include "platform/format.h"
#include "platform/query_interface.h"

namespace halvane::test {
namespace {

CInterfacePtr<ITypeInfo> DefaultSourceOf(ITypeInfo& objectClass) {
    constexpr int DefaultSource = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    UINT index = 0;
    for (int flags = 0;; ++index) {
        Check(objectClass.GetImplTypeFlags(index, &flags));
        if ((flags & DefaultSource) == DefaultSource) {
            break;
        }
    }
    HREFTYPE reference = 0;
    Check(objectClass.GetRefTypeOfImplType(index, &reference));
    CInterfacePtr<ITypeInfo> events;
    Check(objectClass.GetRefTypeInfo(reference, events.Receive()));
    return events;
}

}  // namespace

EventSink::EventSink(const Variant& source) : source_(Query<IProvideClassInfo2>(source.Object())) {
    const auto container = Query<IConnectionPointContainer>(source.Object());
    if (!source_ || !container) {
        throw std::logic_error("The object has no events");
    }
    IID events{};
    Check(source_->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
    Check(container->FindConnectionPoint(events, point_.Receive()));
    sink_ = Make<FakeObject>(events);
    Check(point_->Advise(sink_.Get(), &cookie_));
}

EventSink::~EventSink() {
    point_->Unadvise(cookie_);
}

void EventSink::On(std::string_view event, FakeObject::Handler handler) {
    CInterfacePtr<ITypeInfo> objectClass;
    Check(source_->GetClassInfo(objectClass.Receive()));
    std::wstring name = Widen(event);
    wchar_t* names = name.data();
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(DefaultSourceOf(*objectClass)->GetIDsOfNames(&names, 1, &id))) {
        throw std::logic_error(Format("The object has no event %s", event));
    }
    On(id, std::move(handler));
}

}  // namespace halvane::test
