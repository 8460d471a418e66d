/*
 * Renders an image into a target. Render checks the request, narrows it to the area to be filled
 * and settles the frame, then goes through the cache or straight to RenderAfresh. That tries the
 * filtered path and otherwise replicates pixels, in the order of decoding, mapping, subtraction or
 * conversion, overlays and blanking. Subtraction comes back into Render for its mask and contrast
 * frames, so the steps here have to allow for being nested.
 */
#include "image/render/render.h"

#include <mutex>

#include "frame/error.h"
#include "frame/settings.h"
#include "image/render/conversion.h"
#include "image/render/render_stages.h"
#include "image/render/reslice.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

void RequirePixelData(const CMessage& image) {
    if (!image.GetPixelData()) {
        ThrowDicomError(Error::NoPixelData);
    }
}

/// The part of the image that its presentation state selects, in the target's coordinates.
Rect ShownRect(const ImageView& view, const RenderRequest& request) {
    // The displayed sizes take a single zoom, while the corner is scaled along each axis by its
    // own.
    const float zoom = std::min(request.zoom.x, request.zoom.y);
    const Size whole =
        GetDisplayedSize(view, {.zoom = zoom, .ignorePresentation = true, .applyAspect = request.applyAspect});
    const Size selected = GetDisplayedSize(view, {.zoom = zoom, .applyAspect = request.applyAspect});
    const Point corner = GetDisplayedArea(view).TopLeft();
    const Point offset{Truncate(corner.x * double{request.zoom.x}), Truncate(corner.y * double{request.zoom.y})};
    // Trims a selection that reaches beyond the image, and only then moves to the target's
    // coordinates. A corner at (10, 20) with zoom 1.5 and origin (100, 100) starts at (115, 130).
    return Rect::Of(whole).Intersection(Rect::At(offset, selected)).Moved(request.origin);
}

Rect AreaToRender(const ImageView& view, const RenderRequest& request) {
    // Written as a negation so that a zoom that is not a number is refused along with zero and
    // negative ones. The empty area makes Render return without drawing.
    if (!(request.zoom.x > 0 && request.zoom.y > 0) || GetPlaneSize(view).IsEmpty()) {
        return {};
    }
    const Rect& target = request.target.bounds;
    return request.wholeTarget ? target : target.Intersection(ShownRect(view, request));
}

// From here on, the request is as render_stages.h describes it.

Rect AreaInImage(const RenderRequest& request) {
    // A target from 100 to 200 with its origin at 80 shows 20 to 120 of the zoomed image. Cached
    // frames are looked up by this area, so moving origin and target together changes nothing.
    return request.target.bounds.Moved(-request.origin);
}

/// Converts the differences from the mask, and returns false when there is no mask.
bool ConvertSubtracted(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    if (!request.applyMask || request.target.format == OutputFormat::Stored) {
        return false;
    }
    const std::optional<std::vector<std::uint16_t>> differences = SubtractMask(view, cache, request);
    if (!differences) {
        return false;
    }
    const Size size = request.target.bounds.Extent();
    // The pixels are merely pointed to, so the differences have to outlive the conversion. Zoom,
    // orientation and position are already in them, which is why they are mapped one to one.
    const SourcePixels pixels{reinterpret_cast<const std::uint8_t*>(differences->data()),
                              {.columns = size.width, .rows = size.height, .bitsAllocated = 16}};
    ConvertPixels(view, cache, request, {pixels, ColourModel::Grey16, true}, MapOneToOne(size));
    return true;
}

void ConvertResliced(const ImageView& view, RenderCache& cache, const RenderRequest& request, const IndexMaps& maps) {
    // The slice has used up the maps, so its pixels match the target one to one. It must stay
    // alive until they are converted.
    const Slice slice = GatherSlice(view.message, maps);
    ConvertPixels(view, cache, request, {{slice.pixels->Bytes().data(), slice.layout}, GetColourModel(view.message)},
                  MapOneToOne(request.target.bounds.Extent()));
}

void ConvertFrame(const ImageView& view, RenderCache& cache, const RenderRequest& request, const IndexMaps& maps,
                  const CPixelBuffer& frame) {
    const SourcePixels pixels{frame.Bytes().data(), view.message.GetFrameLayout()};
    ConvertPixels(view, cache, request, {pixels, GetColourModel(view.message)}, maps);
}

void RenderReplicated(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    // The frame comes first, as decoding can change the attributes that describe it. The lock keeps them so.
    const std::scoped_lock lock(view.message.Lock());
    const bool resliced = view.state.plane != DicomImagePlane::Simple;
    const CPixelBufferPtr frame = GetFrameBuffer(view.message, resliced ? 1 : *request.frame);
    if (frame->Size() == 0) {
        ThrowDicomError(Error::BadPixelData);
    }
    const IndexMaps maps = MapArea(view, AreaInImage(request), request.zoom);

    if (!ConvertSubtracted(view, cache, request)) {
        if (resliced) {
            ConvertResliced(view, cache, request, maps);
        } else {
            ConvertFrame(view, cache, request, maps, *frame);
        }
    }
    // Overlays need the maps of the image itself, even after a subtraction or reslicing that
    // converted one to one. Blanking comes last, so that it has the final word outside the volume.
    DrawOverlays(view, request, maps);
    if (resliced) {
        BlankOutsideVolume(maps, request.target, request.palette);
    }
}

void RenderAfresh(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    try {
        // A false result from the filtered path means that replication has to do the work.
        if (!request.allowFilter || !RenderFiltered(view, cache, request)) {
            RenderReplicated(view, cache, request);
        }
    } catch (const DCM_Exception& error) {
        if (error.Number() == Error::ProcessorFault) {  // the file behind mapped pixels can vanish
            ThrowDicomError(Error::PixelDataAccess);
        }
        throw;
    }
}

// Whatever is left out here cannot tell two kept frames apart; the frame number and the area are
// given to the cache separately. A request without subtraction has mask 0, so it shares its frames
// whichever mask is selected.
RenderKey KeyOf(const ImageView& view, const RenderRequest& request) {
    return {.format = request.target.format,
            .bytesPerPixel = request.target.bytesPerPixel,
            .outputBits = request.outputBits,
            .zoom = request.zoom,
            .stages = request.stages,
            .calibration = request.calibration,
            .palette = request.palette,
            .mask = request.applyMask ? view.state.mask : short{0},
            .maskFrame = view.state.maskFrame,
            .drawOverlays = request.drawOverlays,
            .allowFilter = request.allowFilter,
            .inViewer = view.inViewer};
}

/// A frame is kept only once it is complete, so a render that fails leaves nothing for the next to show.
void RenderThroughCache(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    const RenderKey key = KeyOf(view, request);
    CRenderedBufferPtr rendered = cache.FindFrame(*request.frame, key, AreaInImage(request));
    if (!rendered) {
        rendered = Make<RenderedBuffer>(key, AreaInImage(request));
        RenderRequest fill = request;
        // The buffer is placed by the same origin as the target, so both canvases use the same
        // coordinates, here and in the copy below.
        fill.target = rendered->GetCanvas(request.origin);
        fill.useCache = false;
        RenderAfresh(view, cache, fill);
        cache.KeepFrame(*request.frame, rendered);
    }
    CopyPixels(rendered->GetCanvas(request.origin), request.target);
}

}  // namespace

void Render(const ImageView& view, RenderCache& cache, const RenderRequest& request) {
    // A request without a frame compares as less than any number and passes; the state's frame is
    // filled in further down.
    if (request.frame > view.message.GetNumberOfFrames()) {
        ThrowDicomError(Error::FrameNotAvailable);
    }
    GetColourModel(view.message);  // refuses an image that cannot be shown, even where none of it would be
    RequirePixelData(view.message);
    const Rect area = AreaToRender(view, request);
    if (area.IsEmpty()) {
        return;
    }

    // The key says nothing of the presentation state, so the cache has to hear of the current one
    // before a frame is looked up.
    cache.Follow(view.state.presentation.Get());
    RenderRequest narrowed = request;
    // The origin stays as it is, since the narrowed target is still in the same coordinates.
    narrowed.target = request.target.Part(area);
    narrowed.frame = request.frame.value_or(view.state.frame);
    // Both the request and the setting have to allow the cache. RenderThroughCache turns it off in
    // the request that fills a buffer.
    narrowed.useCache = request.useCache && GetRegFlag("TL_UseCache", true);
    if (narrowed.useCache) {
        RenderThroughCache(view, cache, narrowed);
    } else {
        RenderAfresh(view, cache, narrowed);
    }
}

// The buffer can come back empty, which RenderReplicated tests for before it uses the pixels.
CPixelBufferPtr GetFrameBuffer(CMessage& image, int frame) {
    RequirePixelData(image);
    return image.GetFrame(frame);
}

}  // namespace halvane
