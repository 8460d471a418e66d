#pragma once

#include <cstdint>

#include "frame/reference_count.h"

namespace halvane {

/// One read of a data set, or one laying out of a directory, to which the offsets within its messages and the places of
/// their items refer: records of two files may have stood at the same offsets, each in its own.
class ItemLayout : public CReferenceCount {
public:
    ItemLayout();

    /// Orders layouts, as their addresses would not.
    std::uint64_t Id() const { return id_; }

private:
    std::uint64_t id_;
};

}  // namespace halvane
