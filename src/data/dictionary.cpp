#include "data/dictionary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>

#include "platform/critical_section.h"
#include "platform/format.h"

namespace halvane {
namespace {

using enum VR;

constexpr CDictItem BuiltInRows[] = {
#include "data/dictionary_rows.inc"
};
static_assert(std::ranges::adjacent_find(BuiltInRows, std::greater_equal{}, &CDictItem::tag) == std::end(BuiltInRows),
              "The rows must be in tag order, one for each tag");

/// A place in a hash table of 2 to the power `bits` places.
constexpr std::size_t Hash(Tag tag, int bits) {
    constexpr std::uint32_t GoldenRatio = 0x9E3779B1;
    return tag.Key() * GoldenRatio >> (32 - bits);
}

/// An open-addressed hash table over the built-in rows, which the compiler fills.
class BuiltInIndex {
public:
    consteval BuiltInIndex() {
        for (std::uint16_t number = 1; const CDictItem& row : BuiltInRows) {
            rowNumbers_[PlaceOf(row.tag)] = number++;
        }
    }

    const CDictItem* Find(Tag tag) const {
        const std::uint16_t number = rowNumbers_[PlaceOf(tag)];
        return number != 0 ? &BuiltInRows[number - 1] : nullptr;
    }

private:
    static constexpr int Bits = 14;
    static_assert(std::size(BuiltInRows) < (1 << Bits) / 2);

    /// The tag's own place, or the free one that it would take.
    constexpr std::size_t PlaceOf(Tag tag) const {
        std::size_t place = Hash(tag, Bits);
        while (rowNumbers_[place] != 0 && BuiltInRows[rowNumbers_[place] - 1].tag != tag) {
            place = (place + 1) % rowNumbers_.size();
        }
        return place;
    }

    std::array<std::uint16_t, 1 << Bits> rowNumbers_{};  // from 1; 0 for a free place
};

/// The host's rows. A row is never changed or freed, only hidden by a newer one, so finding one needs no lock.
class AddedRows {
public:
    const CDictItem* Find(Tag tag) const {
        const Row* row = newest_[Hash(tag, Bits)].load();
        while (row && row->item.tag != tag) {
            row = row->older;
        }
        return row ? &row->item : nullptr;
    }

    void Add(Tag tag, VR vr, std::string_view vm, std::string_view name) {
        const std::scoped_lock lock(lock_);
        // A host may declare its attributes anew for every image.
        if (const CDictItem* item = Find(tag); item && item->vr == vr && item->vm == vm && item->name == name) {
            return;
        }
        std::atomic<const Row*>& newest = newest_[Hash(tag, Bits)];
        newest = &rows_.emplace_back(Row{{tag, vr, Keep(vm), Keep(name)}, newest});
    }

    std::vector<CDictItem> InForce() {
        const std::scoped_lock lock(lock_);
        std::vector<CDictItem> items;
        for (const Row& row : rows_) {
            if (Find(row.item.tag) == &row.item) {
                items.push_back(row.item);
            }
        }
        return items;
    }

private:
    struct Row {
        CDictItem item;
        const Row* older;  // with the same hash
    };

    static constexpr int Bits = 10;

    const char* Keep(std::string_view text) { return texts_.emplace_back(text).c_str(); }

    std::array<std::atomic<const Row*>, 1 << Bits> newest_{};
    CriticalSection lock_;
    std::deque<Row> rows_;
    std::deque<std::string> texts_;
};

constexpr BuiltInIndex BuiltIn;

AddedRows& Added() {
    static AddedRows rows;
    return rows;
}

/// Curves and overlays take the even groups up to 501E and 601E (PS3.5 section 7.6).
Tag MaskRepeatingGroup(Tag tag) {
    constexpr std::uint16_t RepeatBits = 0x1E;
    const auto first = static_cast<std::uint16_t>(tag.group & ~RepeatBits);
    return first == 0x5000 || first == 0x6000 ? tag.InGroup(first) : tag;
}

bool IsPrivateCreatorTag(Tag tag) {
    return tag.IsPrivate() && tag.element >= 0x10 && tag.element <= 0xFF;
}

}  // namespace

const CDictItem* CDataDict::Find(Tag tag) {
    const Tag key = MaskRepeatingGroup(tag);
    const CDictItem* added = Added().Find(key);
    return added ? added : BuiltIn.Find(key);
}

VR CDataDict::GetVR(Tag tag) {
    if (const CDictItem* item = Find(tag)) {
        return item->vr;
    }
    return IsPrivateCreatorTag(tag) ? VR::LO : VR::UN;
}

std::string_view CDataDict::GetVM(Tag tag) {
    if (const CDictItem* item = Find(tag)) {
        return item->vm;
    }
    return IsPrivateCreatorTag(tag) ? "1" : "1-n";
}

std::string CDataDict::GetDescription(Tag tag) {
    if (const CDictItem* item = Find(tag)) {
        return item->name;
    }
    return IsPrivateCreatorTag(tag) ? "Private Creator" : Format("Unknown Element (%4X,%4X)", tag.group, tag.element);
}

void CDataDict::AddEntry(Tag tag, VR vr, std::string_view vm, std::string_view name) {
    Added().Add(tag, vr, vm, name);
}

std::vector<CDictItem> CDataDict::Entries() {
    std::vector<CDictItem> added = Added().InForce();
    std::ranges::sort(added, {}, &CDictItem::tag);
    std::vector<CDictItem> entries;
    std::ranges::set_union(added, BuiltInRows, std::back_inserter(entries), {}, &CDictItem::tag, &CDictItem::tag);
    return entries;
}

}  // namespace halvane
