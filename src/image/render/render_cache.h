#pragma once

#include <cstddef>
#include <map>

#include "image/image_geometry.h"
#include "image/render/lookup.h"
#include "platform/critical_section.h"

namespace halvane {

/// What can differ between two renders of a frame without the image having emptied its cache in between.
struct RenderKey {
    OutputFormat format;
    int bytesPerPixel;
    int outputBits;
    AxisZoom zoom;
    LookupStages stages;
    const CSimplePalettePtr* calibration;
    const DevicePalette* palette;
    /// 0 when no mask is to be applied.
    short mask;
    long maskFrame;
    bool drawOverlays;
    bool allowFilter;
    bool inViewer;

    bool operator==(const RenderKey&) const = default;
};

/// A rectangle of display pixels, in screen pixels from the image's top-left corner. It starts black.
class RenderedBuffer : public CReferenceCount {
public:
    RenderedBuffer(const RenderKey& key, const Rect& area);

    bool Covers(const RenderKey& key, const Rect& area) const { return key == key_ && area_.Contains(area); }
    /// The pixels, in coordinates where the image's corner lies at `origin`.
    Canvas GetCanvas(Point origin);

private:
    RenderKey key_;
    Rect area_;
    std::size_t pitch_;
    CPixelBufferPtr pixels_;
};

using CRenderedBufferPtr = SmartPtr<RenderedBuffer>;

/// What one image keeps between renders: its lookup tables, and the last rendered rectangle of each frame. The frames
/// may be dropped on one thread while another paints from them.
class RenderCache {
public:
    /// Modality-only renders have tables of their own, because mask subtraction alternates them with full ones.
    CLookup& LookupFor(LookupStages stages);

    /// Null unless what is kept of the frame covers the area under that key.
    CRenderedBufferPtr FindFrame(int frame, const RenderKey& key, const Rect& area) const;
    void KeepFrame(int frame, CRenderedBufferPtr rendered);

    void ResetLookups();
    void DropRenderedFrames();
    void Clear();
    /// Clears the cache when the presentation state, which may be null, has been edited since the last call.
    void Follow(const CMessage* presentation);

private:
    CLookup modalityLookup_;
    CLookup displayLookup_;
    /// An edit replaces an element, so their addresses tell.
    CMessage::Elements presentationElements_;

    mutable CriticalSection framesLock_;
    std::map<int, CRenderedBufferPtr> frames_;
};

}  // namespace halvane
