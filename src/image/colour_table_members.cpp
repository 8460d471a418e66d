/*
 * Exposes an image's pseudo-colour table as a property: reading copies it into an array of
 * channels by entries, and writing replaces it and redraws the image.
 */
#include <algorithm>

#include "image/dicom_image.h"
#include "image/image_members.h"
#include "platform/safe_array.h"

namespace halvane {
namespace {

constexpr std::size_t Channels = 3;

Variant GetColourTable(DicomImage& image) {
    const ColourTable& table = image.State().colourTable;
    if (table.red.IsIdentity()) {
        return Variant::Null();
    }
    Variant result = MakeArray(VT_I4, {{1, Channels}, {1, table.red.GetTable().size()}});
    const SafeArray array(result);
    // The first dimension of a safe array varies fastest, so the red, green and blue of one entry
    // lie side by side.
    auto next = array.Elements<long>().begin();
    for (int entry = 0; entry <= table.red.Last(); ++entry) {
        for (const CSimplePalettePtr* channel : {&table.red, &table.green, &table.blue}) {
            *next++ = channel->Lookup(entry);
        }
    }
    return result;
}

void SetColourTable(DicomImage& image, const Variant& value) {
    // All three channels are read before the image is touched, so a value that raises leaves the
    // old table in place.
    ColourTable table{.red = CSimplePalettePtr::FromVariantArray(value, 1),
                      .green = CSimplePalettePtr::FromVariantArray(value, 2),
                      .blue = CSimplePalettePtr::FromVariantArray(value, 3)};
    // Grey means that the three channels agree entry for entry.
    table.grey = std::ranges::equal(table.red.GetTable(), table.green.GetTable()) &&
                 std::ranges::equal(table.blue.GetTable(), table.green.GetTable());
    image.State().colourTable = std::move(table);
    image.Redraw({.appearance = true});
}

}  // namespace

std::vector<Member> ColourTableMembers() {
    return {
        Property<&GetColourTable, &SetColourTable>(
            510, "ColourTable", "Pseudo-colour: 16-bit entries, as one list or by red, green and blue; Null for none"),
    };
}

}  // namespace halvane
