#include "image/exchange/imported_pixels.h"

#include <mutex>

#include "pixel/pixel_data.h"

namespace halvane {
namespace {

void RemovePalette(CMessage& image) {
    for (const SmartPtr<CDataElement>& element : image.Snapshot()) {
        const Tag held = element->GetTag();
        if (held >= tag::RedPaletteColorLookupTableDescriptor &&
            held <= tag::SegmentedBluePaletteColorLookupTableData) {
            image.RemoveAttribute(held);
        }
    }
}

}  // namespace

void SetImportedPixels(CMessage& image, const FrameLayout& layout, std::string_view photometric,
                       SmartPtr<CPixelData> pixels) {
    const std::scoped_lock lock(image.Lock());
    image.AddUS(tag::Rows, layout.rows);
    image.AddUS(tag::Columns, layout.columns);
    image.AddUS(tag::SamplesPerPixel, layout.samples);
    image.AddString(tag::PhotometricInterpretation, photometric);
    image.AddUS(tag::BitsAllocated, 8);
    image.AddUS(tag::BitsStored, 8);
    image.AddUS(tag::HighBit, 7);
    image.AddUS(tag::PixelRepresentation, 0);
    if (layout.samples > 1) {
        image.AddUS(tag::PlanarConfiguration, 0);
    } else {
        image.RemoveAttribute(tag::PlanarConfiguration);
    }
    if (image.Has(tag::NumberOfFrames)) {
        image.AddInteger(tag::NumberOfFrames, 1);
    }
    RemovePalette(image);
    image.SetPixelData(std::move(pixels));
}

}  // namespace halvane
