#include "data/data_set_collection.h"
#include "image/image_members.h"
#include "image/state_property.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

short Frame(DicomImage& image) {
    return static_cast<short>(image.State().frame);
}

void SetFrame(DicomImage& image, short frame) {
    image.SetFrame(frame);
}

ItemCount FrameCount(DicomImage& image) {
    return {image.Message()->GetNumberOfFrames()};
}

void DecompressFrame(DicomImage& image, long frame) {
    CMessage& message = *image.Message();
    const SmartPtr<CPixelData> pixels = message.GetPixelData();
    if (!pixels) {
        ThrowDicomError(Error::NoPixelData);
    }
    if (image.CachesDecompressed()) {
        pixels->GetFrame(message, frame);
    } else {
        pixels->PeekFrame(message, frame);
    }
}

void Refresh(DicomImage& image, bool pixelsChanged) {
    image.Redraw({.appearance = pixelsChanged, .geometry = true});
}

OverlayState& Overlay(DicomImage& image, short number) {
    return image.State().overlays[static_cast<unsigned short>(number) % OverlayState::Count];
}

template <class T, T OverlayState::*Pointer>
T GetOverlay(DicomImage& image, short number) {
    return Overlay(image, number).*Pointer;
}

template <class T, T OverlayState::*Pointer>
void SetOverlay(DicomImage& image, short number, T value) {
    if (StoreIfDifferent(Overlay(image, number).*Pointer, value)) {
        image.Redraw(NewAppearance);
    }
}

template <class T, T OverlayState::*Pointer>
Member OverlayProperty(DISPID id, const char* name, const char* help) {
    return Property<&GetOverlay<T, Pointer>, &SetOverlay<T, Pointer>>(id, name, {"Overlay"}, help);
}

template <auto Pointer>
Member AppearanceProperty(DISPID id, const char* name, const char* help) {
    return StateProperty<Pointer, NewAppearance>(id, name, help);
}

}  // namespace

std::vector<Member> DisplayMembers() {
    using State = DisplayState;
    return {
        Property<&Frame, &SetFrame>(1, "Frame", "The frame that is shown, from 1"),
        Get<&FrameCount>(9, "FrameCount", "The number of frames"),

        AppearanceProperty<&State::level>(4, "Level", "The centre of the grey-scale window"),
        AppearanceProperty<&State::width>(5, "Width", "The width of the grey-scale window; negative inverts it"),
        Method<&DicomImage::SetDefaultWindows>(523, "SetDefaultWindows",
                                               "Sets Level and Width from the data set, or to suit its pixels"),
        AppearanceProperty<&State::modalityLUT>(210, "ModalityLUT", "The modality LUT that applies; 0 for none"),
        AppearanceProperty<&State::voiLUT>(211, "VOILUT", "The VOI LUT that applies; 0 for none"),
        AppearanceProperty<&State::presentationLUT>(212, "PresentationLUT",
                                                    "The presentation LUT that applies; 0 for none"),

        AppearanceProperty<&State::magnificationMode>(500, "MagnificationMode", "The filter for an enlarged image"),
        AppearanceProperty<&State::minificationMode>(501, "MinificationMode", "The filter for a reduced image"),
        AppearanceProperty<&State::cubicSplineAlpha>(502, "CubicSplineAlpha", "The cubic spline filter's parameter"),
        AppearanceProperty<&State::filterLength>(503, "FilterLength", "The moving average's length; 0 suits the zoom"),
        AppearanceProperty<&State::unsharpLength>(504, "UnsharpLength", "The size of the unsharp mask"),
        AppearanceProperty<&State::unsharpEnhancement>(505, "UnsharpEnhancement",
                                                       "The strength of unsharp masking; 0 for none"),

        AppearanceProperty<&State::mask>(216, "Mask", "The mask subtraction item that applies; 0 for none"),
        AppearanceProperty<&State::maskFrame>(225, "MaskFrame", "The frame to subtract when no mask item applies"),

        OverlayProperty<bool, &OverlayState::visible>(531, "OverlayVisible", "Whether an overlay, 0 to 15, is shown"),
        OverlayProperty<OleColour, &OverlayState::colour>(532, "OverlayColour", "The colour of an overlay, 0 to 15"),

        StateProperty<&State::borderWidth, NewGeometry>(6, "BorderWidth", "The width of the border; 0 for none"),
        StateProperty<&State::borderColour, NewGeometry>(7, "BorderColour", "The colour of the border"),
        StateProperty<&State::borderStyle, NewGeometry>(560, "BorderStyle", "The pen style of the border"),
        StateProperty<&State::showLabels, NewGeometry>(116, "ShowLabels", "Whether labels are drawn"),

        Property<&DicomImage::ShowsUpdates, &DicomImage::SetShowUpdates>(224, "ShowUpdates",
                                                                         "Whether changes repaint the viewer"),
        Method<&Refresh>(228, "Refresh", {"PixelsChanged"}, "Repaints the image"),
        Property<&DicomImage::CachesDisplay, &DicomImage::SetCacheDisplay>(
            209, "CacheDisplay", "Whether rendered frames are kept for repainting"),
        Property<&DicomImage::CachesDecompressed, &DicomImage::SetCacheDecompressed>(
            101, "CacheDecompressed", "Whether decompressed frames are kept when another is shown"),
        Method<&DecompressFrame>(215, "DecompressFrame", {"Frame"},
                                 "Decompresses a frame, which is kept if CacheDecompressed is set"),
    };
}

}  // namespace halvane
