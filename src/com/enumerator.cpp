/*
 * Turns a cursor into an object that COM clients can enumerate. The object is an IDispatch without
 * members that answers a query for IEnumVARIANT with its inner part. That part keeps two cursors:
 * one stays at the start for Reset, the other moves on as Next and Skip take items.
 */
#include "com/enumerator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "com/dispatch_exception.h"
#include "com/dispatch_object.h"
#include "com/member.h"

namespace halvane {
namespace {

class XEnumVARIANT final : public InterfacePart<IEnumVARIANT> {
public:
    XEnumVARIANT(IUnknown& owner, Cursor start, Cursor position)
        : InterfacePart(owner), start_(std::move(start)), position_(std::move(position)) {}

    STDMETHODIMP Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        if (fetched) {
            *fetched = 0;
        }
        if (!items && count > 0) {
            return E_POINTER;
        }
        // The caller's array may be uninitialised; after a short batch the slots left over are
        // VT_EMPTY.
        std::fill_n(items, count, VARIANT{});
        return Guarded([&] {
            // Items are collected before the first is handed over, so an exception halfway leaves
            // the array empty.
            std::vector<Variant> taken = Take(count);
            std::ranges::transform(taken, items, &Variant::Detach);
            if (fetched) {
                *fetched = taken.size();
            }
            // With 3 items left, a request for 10 stores 3 and returns S_FALSE.
            return taken.size() == count ? S_OK : S_FALSE;
        });
    }

    STDMETHODIMP Skip(ULONG count) override {
        return Guarded([&] { return Take(count).size() == count ? S_OK : S_FALSE; });
    }

    STDMETHODIMP Reset() override {
        return Guarded([&] { position_ = start_; });
    }

    STDMETHODIMP Clone(IEnumVARIANT** clone) override;

private:
    std::vector<Variant> Take(ULONG count) {
        std::vector<Variant> items;
        while (items.size() < count) {
            CInterfacePtr<IDispatch> item = position_();
            if (!item) {
                break;
            }
            items.emplace_back(std::move(item));
        }
        return items;
    }

    Cursor start_;
    Cursor position_;
};

class Enumerator final : public DispatchObject {
public:
    Enumerator(const Cursor& start, const Cursor& position) : items_(*this, start, position) {}

    const ClassDescription& Description() const override {
        // ClassNumber::None makes GetTypeInfoCount report 0.
        static const ClassDescription description{"Enumerator", ClassNumber::None, "", {}};
        return description;
    }

private:
    IUnknown* FindInterface(REFIID id) override { return id == IID_IEnumVARIANT ? &items_ : nullptr; }

    XEnumVARIANT items_;
};

STDMETHODIMP XEnumVARIANT::Clone(IEnumVARIANT** clone) {
    // The copy goes on from the current position, and its Reset returns to the same start. The
    // queried interface keeps the new object alive once Make's temporary holder is gone.
    return Deliver(clone, [&] { return Query<IEnumVARIANT>(Make<Enumerator>(start_, position_).Get()); });
}

}  // namespace

CInterfacePtr<IDispatch> MakeEnumerator(const Cursor& start) {
    return Make<Enumerator>(start, start);
}

}  // namespace halvane
