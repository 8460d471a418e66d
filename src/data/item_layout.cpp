#include "data/item_layout.h"

#include <algorithm>
#include <atomic>

namespace halvane {

ItemLayout::ItemLayout() {
    static std::atomic<std::uint64_t> last{0};
    id_ = ++last;
}

void ItemLayout::NoteRecordAt(std::uint64_t place) {
    // Places come in order, so this appends.
    recordPlaces_.insert(std::ranges::upper_bound(recordPlaces_, place), place);
}

bool ItemLayout::HadRecordAt(std::uint64_t place) const {
    return std::ranges::binary_search(recordPlaces_, place);
}

}  // namespace halvane
