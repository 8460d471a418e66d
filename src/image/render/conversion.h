#pragma once

#include "image/render/colour_model.h"
#include "image/render/index_maps.h"
#include "image/render/render.h"
#include "image/render/source_pixels.h"

namespace halvane {

struct ConversionSource {
    SourcePixels pixels;
    ColourModel model;
    /// The pixels are the differences of a mask subtraction.
    bool subtracted = false;
};

/// Writes every pixel of the request's target, which is of the maps' size, from the source pixel that they give it.
/// OutputFormat::Ybr is written only from YCbCr samples. Raises Error::InvalidBitsForPhotometric for samples that don't
/// suit the model.
void ConvertPixels(const ImageView& view, RenderCache& cache, const RenderRequest& request,
                   const ConversionSource& source, const IndexMaps& maps);

}  // namespace halvane
