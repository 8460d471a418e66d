/*
 * Decides how stored samples are to be read, as grey or as one of several colour models, and
 * expands a palette into full tables. The model is sought from the most specific evidence to the
 * least: transfer syntax, exact photometric name, YBR prefix, then the pixel size of monochrome
 * data. Palette channels are read as a group, scaled by one common shift and spread over the
 * possible stored values.
 */
#include "image/render/colour_model.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#include "frame/error.h"
#include "frame/uids.h"
#include "image/render/lut_descriptor.h"
#include "image/render/segmented_lut.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

struct NamedModel {
    std::string_view photometric;
    ColourModel model;
};

// These names are compared before the YBR prefix is tried, so that YBR_RCT and YBR_ICT are not
// taken for plain Ybr.
constexpr NamedModel NamedModels[] = {
    {"RGB", ColourModel::Rgb},
    {"BGR", ColourModel::Bgr},
    {"YBR_RCT", ColourModel::YbrRct},
    {"YBR_ICT", ColourModel::YbrIct},
    {"PALETTE COLOR", ColourModel::Palette},
};

std::optional<ColourModel> GreyModel(const CMessage& image) {
    // The choice goes by whole bytes per pixel: 12 bits allocated round up to 2 bytes and give
    // Grey16, while 24 bits give 3 bytes and no model.
    switch ((image.GetBitsAllocated() + 7) / 8 * image.GetSamplesPerPixel()) {
        case 1:
            return ColourModel::Grey8;
        case 2:
            return ColourModel::Grey16;
        case 4:
            return ColourModel::Grey32;
        default:
            return std::nullopt;
    }
}

/// The tags of green and blue follow that of red.
Tag OfChannel(Tag red, int channel) {
    return {red.group, static_cast<std::uint16_t>(red.element + channel)};
}

// The first kind with any red data wins, so plain data take precedence over segmented data. Green
// and blue are then read from the same kind.
Tag FindRedPaletteData(const CMessage& image) {
    for (const Tag data : {tag::RedPaletteColorLookupTableData, tag::LargeRedPaletteColorLookupTableData,
                           tag::SegmentedRedPaletteColorLookupTableData}) {
        if (!image.GetAttribute(data)->GetData().empty()) {
            return data;
        }
    }
    ThrowDicomError(Error::System, "Missing Palette");
}

/// Entries that the data lack are 0.
std::vector<std::uint16_t> ReadPaletteEntries(const CDataElement& data, const LUTDescriptor& descriptor) {
    const bool bytes = descriptor.HasByteEntries(data);
    std::vector<std::uint16_t> entries(descriptor.entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = bytes ? data.GetBinary<std::uint8_t>(i) : data.GetBinary<std::uint16_t>(i);
    }
    return entries;
}

PaletteTables ReadPalette(const CMessage& image, const LUTDescriptor& descriptor) {
    const Tag red = FindRedPaletteData(image);
    PaletteTables palette;
    for (const ColourChannel channel : {RedChannel, GreenChannel, BlueChannel}) {
        const SmartPtr<CDataElement> data = image.GetAttribute(OfChannel(red, channel));
        // The tag that was found also tells the encoding: segmented data must be expanded before
        // they can be indexed.
        palette[channel] = red == tag::SegmentedRedPaletteColorLookupTableData
                               ? ExpandSegmentedLUT(*data, descriptor.entries)
                               : ReadPaletteEntries(*data, descriptor);
    }
    return palette;
}

/// Judged from the entries, because descriptors often claim 16 bits for 8 or 12.
int UnusedTopBits(const PaletteTables& palette) {
    std::uint16_t largest = 0;
    for (const std::vector<std::uint16_t>& entries : palette) {
        largest = std::max(largest, std::ranges::max(entries));
    }
    // The largest entry of all three channels counts, so that one shift suits them all and keeps
    // the colour balance. A largest entry of 255 gives 8 and 4095 gives 4. An all-zero palette
    // gives 16, which leaves its entries at 0.
    return std::countl_zero(largest);
}

}  // namespace

ColourModel GetColourModel(const CMessage& image) {
    const SmartPtr<CPixelData> pixels = image.GetPixelData();
    // Pixels stored in this syntax are taken as RGB whatever photometric interpretation the data
    // set names.
    if (pixels && pixels->StoredSyntax() == uid::MPEG2MainProfile) {
        return ColourModel::Rgb;
    }
    const std::string photometric = image.GetPhotometric();
    for (const NamedModel& named : NamedModels) {
        if (photometric == named.photometric) {
            return named.model;
        }
    }
    if (photometric.starts_with("YBR")) {
        return ColourModel::Ybr;
    }
    // Both conditions are needed, because an unknown photometric interpretation can also have a
    // pixel size that would suit grey.
    if (const std::optional<ColourModel> grey = GreyModel(image); grey && IsMonochromeDataSet(image)) {
        return *grey;
    }
    ThrowDicomError(Error::InvalidBitsForPhotometric, image.GetBitsAllocated(), photometric);
}

bool IsMonochromeDataSet(const CMessage& image) {
    return image.GetPhotometric().starts_with("MONOCHROME");
}

bool NeedsColourPixels(const ImageView& view) {
    // A colour table gives even a monochrome image colour.
    return !IsMonochromeDataSet(view.message) || view.state.colourTable.IsSet();
}

PaletteTables BuildPaletteLUT(const CMessage& image) {
    // Sized by the bits allocated, not those stored, so that any sample of that width can index
    // the result.
    const int size = image.GetBitsAllocated() > 8 ? 0x10000 : 0x100;
    const SmartPtr<CDataElement> description = image.GetAttribute(tag::RedPaletteColorLookupTableDescriptor);
    // Red's descriptor serves all three channels. Without one, the palette is taken to have an
    // entry for each possible value.
    const LUTDescriptor descriptor = description->IsEmpty() ? LUTDescriptor{.entries = static_cast<std::size_t>(size)}
                                                            : LUTDescriptor::From(*description);
    const PaletteTables palette = ReadPalette(image, descriptor);
    const int shift = UnusedTopBits(palette);
    const int lastEntry = static_cast<int>(descriptor.entries) - 1;

    PaletteTables tables;
    for (const ColourChannel channel : {RedChannel, GreenChannel, BlueChannel}) {
        tables[channel].resize(size);
        for (int value = 0; value < size; ++value) {
            // Values outside the mapped range take the nearest end. With 200 entries from 16 on,
            // value 10 takes entry 0, value 50 entry 34 and value 250 entry 199.
            const std::uint16_t entry = palette[channel][std::clamp(value - descriptor.firstMapped, 0, lastEntry)];
            // With a shift of 8, an entry of 0xFF becomes 0xFF00.
            tables[channel][value] = static_cast<std::uint16_t>(entry << shift);
        }
    }
    return tables;
}

}  // namespace halvane
