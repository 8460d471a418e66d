#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/tag.h"
#include "data/vr.h"

namespace halvane {

/// The texts live as long as the module.
struct CDictItem {
    Tag tag;
    VR vr;
    const char* vm;
    const char* name;
};

/// The module-wide data dictionary. Lookups take no lock and are safe while another thread adds an entry. The repeating
/// groups 50xx and 60xx are looked up as 5000 and 6000.
class CDataDict {
public:
    /// Null for a tag without a row.
    static const CDictItem* Find(Tag tag);

    // A tag without a row is LO with VM 1 when it is a private creator's, otherwise UN with VM 1-n.
    static VR GetVR(Tag tag);
    static std::string_view GetVM(Tag tag);
    static std::string GetDescription(Tag tag);

    /// Replaces the tag's row, if it has one.
    static void AddEntry(Tag tag, VR vr, std::string_view vm, std::string_view name);

    /// Every row in force, in tag order.
    static std::vector<CDictItem> Entries();
};

}  // namespace halvane
