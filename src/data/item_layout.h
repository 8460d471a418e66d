#pragma once

#include <cstdint>
#include <vector>

#include "frame/reference_count.h"

namespace halvane {

/// One read of a data set, or one laying out of a directory, to which the offsets within its messages and the places of
/// their items refer: records of two files may have stood at the same offsets, each in its own. It keeps where the
/// records of a directory stood, so that an offset that named a record that has gone since can be told from one that
/// never named any.
class ItemLayout : public CReferenceCount {
public:
    ItemLayout();

    /// Orders layouts, as their addresses would not.
    std::uint64_t Id() const { return id_; }

    /// Only by whatever makes the layout, while it makes it.
    void NoteRecordAt(std::uint64_t place);
    bool HadRecordAt(std::uint64_t place) const;

private:
    std::uint64_t id_;
    /// In ascending order.
    std::vector<std::uint64_t> recordPlaces_;
};

}  // namespace halvane
