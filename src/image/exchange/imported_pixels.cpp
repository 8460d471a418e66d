#include "image/exchange/imported_pixels.h"

#include <mutex>

#include "image/render/colour_model.h"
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

/// The window over all 8 bits of the values.
constexpr std::string_view FullRangeCentre = "128";
constexpr std::string_view FullRangeWidth = "256";

/// A window chooses among grey values (PS3.3 C.11.2), and colour pixels have none.
void RemoveWindow(CMessage& image) {
    image.RemoveAttribute(tag::WindowCenter);
    image.RemoveAttribute(tag::WindowWidth);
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
    if (!IsMonochromeDataSet(image)) {
        RemoveWindow(image);
    }
    // Required wherever Image Orientation (Patient) is not, as in a Secondary Capture, and allowed elsewhere (PS3.3
    // C.7.6.1). A picture does not say how it lies, so it is empty.
    if (!image.Has(tag::PatientOrientation)) {
        image.AddEmpty(tag::PatientOrientation);
    }
}

void SetFullRangeWindow(CMessage& image) {
    if (IsMonochromeDataSet(image)) {
        image.AddString(tag::WindowCenter, FullRangeCentre);
        image.AddString(tag::WindowWidth, FullRangeWidth);
    }
}

}  // namespace halvane
