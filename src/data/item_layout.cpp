/*
 * Numbers layouts from 1 with an atomic counter, so that threads constructing at once get
 * different numbers.
 */
#include "data/item_layout.h"

#include <atomic>

namespace halvane {

ItemLayout::ItemLayout() {
    static std::atomic<std::uint64_t> last{0};
    id_ = ++last;
}

}  // namespace halvane
