#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "com/enumerator.h"
#include "frame/automation_object.h"
#include "platform/critical_section.h"

namespace halvane {

/// The items of an automation collection, each held by one reference. Positions count from 1, and one outside the
/// collection raises Error::SubscriptOutOfRange and changes nothing. Every operation is atomic; hold `Lock()` to make
/// several of them so.
template <class T>
class COwnerArray {
public:
    COwnerArray() = default;
    COwnerArray(const COwnerArray&) = delete;
    COwnerArray& operator=(const COwnerArray&) = delete;
    ~COwnerArray() { Clear(); }

    CriticalSection& Lock() const { return lock_; }

    long GetSize() const {
        const std::scoped_lock lock(lock_);
        return static_cast<long>(items_.size());
    }

    /// Null outside the collection.
    CDispPtr<T> TryGetAt(long position) const {
        const std::scoped_lock lock(lock_);
        return Contains(position) ? items_[position - 1] : nullptr;
    }

    CDispPtr<T> GetAt(long position) const {
        const std::scoped_lock lock(lock_);
        return items_[IndexOf(position)];
    }

    /// The items as they are now, safe to walk whatever happens to the collection meanwhile.
    std::vector<CDispPtr<T>> Snapshot() const {
        const std::scoped_lock lock(lock_);
        return items_;
    }

    /// The position of the last item that matches, or 0.
    template <class Predicate>
    long FindLast(Predicate matches) const {
        const std::scoped_lock lock(lock_);
        const auto found = std::find_if(items_.rbegin(), items_.rend(), [&](auto& item) { return matches(*item); });
        return static_cast<long>(items_.rend() - found);
    }

    long Find(const T& wanted) const {
        return FindLast([&](const T& item) { return &item == &wanted; });
    }

    /// Returns the new item's position.
    long Add(CDispPtr<T> item) {
        const std::scoped_lock lock(lock_);
        items_.push_back(std::move(item));
        return static_cast<long>(items_.size());
    }

    CDispPtr<T> RemoveAt(long position) {
        const std::scoped_lock lock(lock_);
        const auto place = items_.begin() + IndexOf(position);
        CDispPtr<T> item = std::move(*place);
        items_.erase(place);
        return item;
    }

    /// `destination` is the position that the item has afterwards.
    void Move(long position, long destination) {
        const std::scoped_lock lock(lock_);
        const std::size_t place = IndexOf(destination);
        CDispPtr<T> item = RemoveAt(position);
        items_.insert(items_.begin() + place, std::move(item));
    }

    /// Releases the items from the last to the first.
    void Clear() {
        std::vector<CDispPtr<T>> items;
        {
            const std::scoped_lock lock(lock_);
            items.swap(items_);
        }
        while (!items.empty()) {
            items.pop_back();
        }
    }

private:
    bool Contains(long position) const { return position >= 1 && position <= static_cast<long>(items_.size()); }

    std::size_t IndexOf(long position) const {
        if (!Contains(position)) {
            ThrowDicomError(Error::SubscriptOutOfRange);
        }
        return position - 1;
    }

    mutable CriticalSection lock_;
    std::vector<CDispPtr<T>> items_;
};

/// A cursor over the live contents of a collection, which has `Items()` giving its COwnerArray.
template <class Collection>
class CEnumeratorTemplate {
public:
    static CInterfacePtr<IDispatch> NewEnum(Collection& collection) {
        return MakeEnumerator(CEnumeratorTemplate(collection));
    }

    CInterfacePtr<IDispatch> operator()() {
        CInterfacePtr<IDispatch> item = collection_->Items().TryGetAt(position_);
        position_ += item ? 1 : 0;
        return item;
    }

private:
    explicit CEnumeratorTemplate(Collection& collection) : collection_(&collection) {}

    CDispPtr<Collection> collection_;
    long position_ = 1;
};

template <class Collection>
Member NewEnumProperty() {
    return Get<&CEnumeratorTemplate<Collection>::NewEnum>(DISPID_NEWENUM, "_NewEnum", "").Hidden();
}

}  // namespace halvane
