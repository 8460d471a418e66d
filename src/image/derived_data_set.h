#pragma once

#include "image/image_geometry.h"
#include "image/render/canvas.h"

// What the images that are made from another image's rendering have in common.

namespace halvane {

/// Raises unless the image has the pixels that it describes. Ask before taking memory on the word of that description.
void RequirePixels(CMessage& image, int frame);

/// Gives the data set one interleaved frame of zeros, with its Rows and Columns, and returns that frame to render into.
Canvas AddBlankFrame(CMessage& image, Size size, OutputFormat format, int bytesPerPixel);

/// A new instance with the source's attributes, a reference to the source, and no pixels.
SmartPtr<CMessage> DeriveDataSet(const CMessage& source);

/// For pixels whose values have been through the modality rescale or table already.
void RemoveModalityStage(CMessage& image);

/// How the pixels of a derived image lie on those of its source.
struct Resampling {
    Orientation orientation;
    /// The source's plane, in displayed orientation.
    Size plane;
    /// Of the first new pixel, in source pixels and displayed orientation.
    PointF offset = {};
    AxisZoom zoom = {};

    /// The whole plane as it is displayed, at its own size.
    static Resampling Of(const ImageView& view);

    bool IsIdentity() const { return orientation == Orientation{} && offset == PointF{} && zoom == AxisZoom{}; }
};

/// Rewrites position, orientation, spacings and aspect ratio for the new pixels.
void AdjustGeometry(CMessage& image, const Resampling& resampling);

/// Keeps the display shutters over the same anatomy.
void AdjustShutters(CMessage& image, const Resampling& resampling);

}  // namespace halvane
