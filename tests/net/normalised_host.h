#pragma once

#include <future>

#include "net/served_host.h"

namespace halvane::test {

inline Value Element(const Value& dataSet, Tag tag) {
    return dataSet.Get("Attributes").Get("Item", long{tag.group}, long{tag.element});
}

inline bool Has(const Value& dataSet, Tag tag) {
    return Element(dataSet, tag).Get("Exists").Bool();
}

/// Empty when the element is absent.
inline std::string TextOf(const Value& dataSet, Tag tag) {
    return Has(dataSet, tag) ? Element(dataSet, tag).Get("Value").Text() : "";
}

inline Value DataSetOf(std::initializer_list<std::pair<Tag, Variant>> elements) {
    Value dataSet = Create("DicomDataSet");
    for (const auto& [tag, value] : elements) {
        dataSet.Get("Attributes").Call("Add", long{tag.group}, long{tag.element}, value);
    }
    return dataSet;
}

/// Runs a user whose calls block on a thread of its own, while this one fires its server's events.
inline void WhileServing(const std::function<void()>& user) {
    auto done = std::async(std::launch::async, user);
    PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, defaultPeerTimeout);
    done.get();
}

}  // namespace halvane::test
