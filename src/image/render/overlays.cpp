/*
 * Paints overlay planes over pixels that have already been converted. ChooseOverlays gathers the
 * planes in painting order, and DrawOverlay finds the bits of each, either in overlay data or in a
 * spare bit of the image's pixels. The same index maps that placed the image tell which source
 * pixel lies under each target pixel, so overlays follow its zoom and orientation. The ink is
 * worked out once for each plane, in the bytes of the target's format.
 */
#include "image/render/overlays.h"

#include <algorithm>
#include <span>

#include "image/presentation/graphic_layer.h"
#include "image/render/render_stages.h"

namespace halvane {
namespace {

/// An overlay plane with what it is painted in.
struct Overlay {
    std::uint16_t group;
    /// On a scale of 16 bits.
    std::uint16_t grey;
    // For the RGB, BGR and palette formats, while the grey formats take the grey. Both are filled
    // in because an overlay is chosen before the target's format is considered.
    COLORREF colour;
};

// The shape can hold several values in one string, so it is searched rather than compared. The
// screen colour takes the high byte of the grey: 0x8000 gives 0x80 for red, green and blue.
void AddBitmapShutter(std::vector<Overlay>& overlays, const CMessage& source) {
    if (source.GetString(tag::ShutterShape).find("BITMAP") != std::string::npos) {
        const std::uint16_t grey = source.GetUS(tag::ShutterPresentationValue);
        overlays.push_back({source.GetUS(tag::ShutterOverlayGroup), grey, RGB(grey >> 8, grey >> 8, grey >> 8)});
    }
}

void AddLayerOverlays(std::vector<Overlay>& overlays, const CMessage& source) {
    for (const GraphicLayer& layer : GetGraphicLayers(source)) {
        for (int index = 0; index < OverlayState::Count; ++index) {
            const std::uint16_t group = OverlayState::GroupOf(index);
            // An entry for the same group is replaced, even that of the bitmap shutter, and the
            // new one goes to the end of the list, so it is painted later.
            if (layer.IsNamedBy(source, tag::OverlayActivationLayer.InGroup(group))) {
                // Of several layers with one name the last would cover the others.
                std::erase_if(overlays, [group](const Overlay& overlay) { return overlay.group == group; });
                overlays.push_back({group, layer.grey, layer.colour});
            }
        }
    }
}

void AddVisibleOverlays(std::vector<Overlay>& overlays, const DisplayState& state) {
    // Repeats the byte in both halves, so that white stays white: 0xFF becomes 0xFFFF, and 0x80
    // becomes 0x8080.
    constexpr unsigned To16Bits = 0x101;
    for (int index = 0; index < OverlayState::Count; ++index) {
        const std::uint16_t group = OverlayState::GroupOf(index);
        // A group that is listed already keeps the colour of its layer or shutter.
        if (state.overlays[index].visible && std::ranges::count(overlays, group, &Overlay::group) == 0) {
            const COLORREF colour = state.overlays[index].colour.Translated();
            overlays.push_back({group, static_cast<std::uint16_t>(GreyOf(colour) * To16Bits), colour});
        }
    }
}

/// In the order of painting.
std::vector<Overlay> ChooseOverlays(const ImageView& view) {
    std::vector<Overlay> overlays;
    // The shutter goes first, so that other planes are painted on top of it. With a presentation
    // state the viewer's own choice of visible overlays has no say.
    AddBitmapShutter(overlays, view.GetPresentationSource());
    AddLayerOverlays(overlays, view.GetPresentationSource());
    if (!view.state.presentation) {
        AddVisibleOverlays(overlays, view.state);
    }
    return overlays;
}

/// The bytes of a painted pixel; none for a format that holds stored values.
std::vector<std::uint8_t> InkFor(const Overlay& overlay, const RenderRequest& request) {
    const COLORREF colour = overlay.colour;
    switch (request.target.format) {
        case OutputFormat::Rgb:
            return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        case OutputFormat::Bgr:
            return {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
        case OutputFormat::PaletteIndex:
            return {request.palette ? request.palette->NearestPaletteIndex(colour) : HIBYTE(overlay.grey)};
        case OutputFormat::Grey8:
            return {HIBYTE(overlay.grey)};
        case OutputFormat::Grey16: {
            // Scales the grey down to the depth of the output: at 12 bits 0xFFFF becomes 0x0FFF,
            // written as FF 0F with the low byte first. The clamp keeps the shift between 0 and
            // 15.
            const int grey = overlay.grey >> (16 - std::clamp(request.outputBits, 1, 16));
            return {LOBYTE(grey), HIBYTE(grey)};
        }
        default:
            return {};
    }
}

/// Bits count from the lowest of the first byte, and are clear beyond the last.
bool IsBitSet(std::span<const std::uint8_t> bytes, std::uint64_t bit) {
    // Bit 10, for example, is bit 2 of byte 1. The length is tested first, so short data is never
    // read past its end.
    return bit / 8 < bytes.size() && (bytes[bit / 8] >> bit % 8 & 1) != 0;
}

/// An overlay that lies in a spare bit of the pixels.
class EmbeddedOverlay {
public:
    EmbeddedOverlay(const ImageView& view, int frame, int bitPosition)
        : image_(view.message),
          layout_(image_.GetFrameLayout()),
          firstFrame_(view.state.plane == DicomImagePlane::Simple ? frame : 1),
          bitPosition_(bitPosition % 32) {}

    bool Exists() const { return bitPosition_ < std::min(BitsPerPixel(), 16); }

    // The pixel number runs on through the frames. With 512 x 512 pixels of 16 bits, pixel 262145
    // is pixel 1 of slice 1, and its bit 12 is bit 28 of that frame. Frames are fetched when first
    // needed, along with those before them, so that the index in the list equals the slice.
    bool operator()(std::uint64_t pixel) {
        const std::uint64_t slice = pixel / layout_.PixelCount();
        while (frames_.size() <= slice) {
            frames_.push_back(GetFrameBuffer(image_, firstFrame_ + static_cast<int>(frames_.size())));
        }
        return IsBitSet(frames_[slice]->Bytes(), pixel % layout_.PixelCount() * BitsPerPixel() + bitPosition_);
    }

private:
    int BitsPerPixel() const { return 8 * layout_.PixelStep(); }

    CMessage& image_;
    FrameLayout layout_;
    int firstFrame_;
    int bitPosition_;
    /// More than one only when reslicing.
    std::vector<CPixelBufferPtr> frames_;
};

template <class Covers>
void DrawOverlayPixels(const Canvas& target, const IndexMaps& maps, std::span<const std::uint8_t> ink,
                       Covers&& covers) {
    for (std::size_t row = 0; row < maps.rows.size(); ++row) {
        std::uint8_t* pixel = target.At(target.bounds.TopLeft() + Point{0, static_cast<int>(row)});
        for (std::size_t column = 0; column < maps.columns.size(); ++column, pixel += target.bytesPerPixel) {
            // The volume test must come first, as a target pixel outside it has no source pixel to
            // look up.
            if (maps.IsInVolume(row, column) && covers(maps.PixelAt(row, column))) {
                std::ranges::copy(ink, pixel);
            }
        }
    }
}

void DrawOverlay(const ImageView& view, const RenderRequest& request, const IndexMaps& maps, const Overlay& overlay) {
    const std::vector<std::uint8_t> ink = InkFor(overlay, request);
    if (ink.empty()) {
        return;
    }
    const CMessage& source = view.GetPresentationSource();
    const Tag dataTag = tag::OverlayData.InGroup(overlay.group);
    // The presentation state's own plane takes precedence over the image's plane of the same
    // group. Where either exists, the bit position is not looked at.
    const SmartPtr<CDataElement> data = (source.Has(dataTag) ? source : view.message).GetAttribute(dataTag);
    if (!data->IsAbsent()) {
        DrawOverlayPixels(request.target, maps, ink,
                          [bits = data->GetData()](std::uint64_t pixel) { return IsBitSet(bits, pixel); });
        return;
    }

    const Tag positionTag = tag::OverlayBitPosition.InGroup(overlay.group);
    // With a presentation state, a plane in the pixels is drawn only if the state has an
    // activation layer for its group. This matters to a bitmap shutter, which is listed without
    // one.
    const bool isActive = !view.state.presentation || source.Has(tag::OverlayActivationLayer.InGroup(overlay.group));
    if (isActive && view.message.Has(positionTag)) {
        EmbeddedOverlay embedded(view, *request.frame, view.message.GetUS(positionTag));
        if (embedded.Exists()) {
            DrawOverlayPixels(request.target, maps, ink, embedded);
        }
    }
}

}  // namespace

// Goes by the chosen colours alone, so a plane without any bits to draw counts too. With no
// overlays the answer is false.
bool HasColouredOverlay(const ImageView& view) {
    return !std::ranges::all_of(ChooseOverlays(view), IsGrey, &Overlay::colour);
}

void DrawOverlays(const ImageView& view, const RenderRequest& request, const IndexMaps& maps) {
    if (request.drawOverlays) {
        for (const Overlay& overlay : ChooseOverlays(view)) {
            DrawOverlay(view, request, maps, overlay);
        }
    }
}

}  // namespace halvane
