#pragma once

#include <concepts>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/dicom_data_set.h"
#include "data/sources.h"
#include "data/url_source.h"
#include "frame/owner_array.h"

// What the collections of data sets and of images have in common. Each has `Items()`, giving its COwnerArray, and
// `AddMessage`, which appends an item over a message and returns it.

namespace halvane {

/// The position that a host means by a number or a SOP Instance UID. A number is not checked against the collection.
/// Hold the collection's lock for as long as the position is in use.
template <std::derived_from<DicomDataSet> T>
long IndexFromVariant(const COwnerArray<T>& items, const Variant& index) {
    if (index.Type() == VT_UI1 || index.Type() == VT_I2 || index.Type() == VT_I4) {
        return index.As<long>();
    }
    if (index.Type() != VT_BSTR) {
        ThrowDicomError(Error::InvalidIndexType);
    }
    const auto uid = index.As<std::string>();
    for (long position = 1; const CDispPtr<T> item = items.TryGetAt(position); ++position) {
        if (EqualsIgnoreCase(item->Message()->GetString(tag::SOPInstanceUID), uid)) {
            return position;
        }
    }
    ThrowDicomError(Error::InstanceUidNotFound);
}

/// Declared as a short, and handed over as a long when a short cannot hold it.
struct ItemCount {
    long count;
};

template <>
struct AutomationType<ItemCount> {
    static constexpr TypeDescription description = AutomationType<short>::description;

    static Variant To(ItemCount items) {
        return std::in_range<short>(items.count) ? Variant(static_cast<short>(items.count)) : Variant(items.count);
    }
};

/// Declared as the item's class.
template <class T>
struct ItemOrCollection {
    CInterfacePtr<IDispatch> object;
};

template <class T>
struct AutomationType<ItemOrCollection<T>> {
    static constexpr TypeDescription description = AutomationType<CDispPtr<T>>::description;
    static Variant To(ItemOrCollection<T> result) { return std::move(result.object); }
};

/// The `Count` property.
template <class Collection>
ItemCount CountItems(Collection& collection) {
    return {collection.Items().GetSize()};
}

/// The `Item` property. Without an index it is the collection itself, as hosts ask for the default member of an object
/// that they merely assign or pass.
template <class Collection, class T>
ItemOrCollection<T> FindItem(Collection& collection, const std::optional<Variant>& index) {
    if (!index) {
        return {&collection};
    }
    const COwnerArray<T>& items = collection.Items();
    const std::scoped_lock lock(items.Lock());
    return {items.GetAt(IndexFromVariant(items, *index))};
}

template <class Collection, auto Read, class... Arguments>
auto ReadAndAppend(Collection& collection, Arguments... arguments) {
    return collection.AddMessage(Read(arguments...));
}

template <class Collection>
auto ReadFileAndAppend(Collection& collection, const std::wstring& fileName) {
    return collection.AddMessage(ReadDataSetFile(fileName));
}

/// The `Read...` methods. One that fails leaves the collection as it was.
template <class Collection>
std::vector<Member> ReaderMembers() {
    return {
        Method<&ReadAndAppend<Collection, &ReadDataSetField, IDispatch*>>(
            6, "ReadField", {"Field"}, "Reads a data set from a database field and appends it"),
        Method<&ReadFileAndAppend<Collection>>(7, "ReadFile", {"FileName"},
                                               "Reads a data set from a file and appends it"),
        Method<&ReadAndAppend<Collection, &ReadDataSetFromUrl, const std::wstring&>>(
            8, "ReadURL", {"URL"}, "Reads a data set from a URL and appends it"),
        Method<&ReadAndAppend<Collection, &ReadDataSetStream, IUnknown*>>(
            11, "ReadStream", {"Stream"}, "Reads a data set from a stream and appends it"),
        Method<&ReadAndAppend<Collection, &ReadDataSetMemory, HostPointer, long>>(
            204, "ReadMemory", {"Handle", "Length"}, "Reads a data set from a global memory block and appends it"),
        Method<&ReadAndAppend<Collection, &ReadDataSetArray, const Variant&>>(
            206, "ReadArray", {"Data"}, "Reads a data set from an array of bytes and appends it"),
    };
}

}  // namespace halvane
