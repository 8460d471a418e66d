#include "image/dicom_image.h"
#include "image/image_geometry.h"
#include "image/image_members.h"
#include "image/labels/draw_label.h"
#include "image/presentation/annotation_reader.h"
#include "image/presentation/state_writer.h"
#include "image/render/lookup_chain.h"

namespace halvane {
namespace {

void CurrentToPresentationState(DicomImage& image, bool usePrivate) {
    image.SetOwnPresentationState(Make<DicomDataSet>(MakePresentationState(image, usePrivate)));
}

void AdoptGeometry(DicomImage& image) {
    const ImageView view = image.View();
    DisplayState& state = image.State();
    state.stretchToFit = IsScaleToFit(view);
    state.zoom = ComputeZoom(view);

    // A turn and flips that give what is shown are kept: others that give it as well would turn text otherwise.
    if (const Orientation shown = GetOrientationFlags(view); OrientationOf(state) != shown) {
        const bool horizontal = shown.transposed ? shown.flipY : shown.flipX;
        const bool vertical = shown.transposed ? !shown.flipX : shown.flipY;
        state.rotateState = shown.transposed ? DicomImageRotateState::Right : DicomImageRotateState::Normal;
        state.flipState = static_cast<DicomImageFlipState>(horizontal + 2 * vertical);
    }

    const Point origin = GetDisplayedAreaOrigin(view);
    state.scrollX = origin.x;
    state.scrollY = origin.y;
}

/// Under a presentation state an alignment is as displayed; without one, that of a tied label turns with the image.
void UndoAlignments(DicomImage& image) {
    constexpr int TimesToInvert = 3;  // any turn or flip, done four times, is none
    for (const CDispPtr<DicomLabel>& item : image.Labels().Snapshot()) {
        Label& label = item->State();
        for (int time = 0; label.imageTied && time < TimesToInvert; ++time) {
            label.alignment = AdjustAlignment(label, label.alignment, &image);
        }
    }
}

void AdoptWindow(DicomImage& image, const CMessage& presentation) {
    DisplayState& state = image.State();
    image.SetDefaultWindows();
    const SmartPtr<CMessage> voi = FindSoftcopyVOI(image.View(), state.frame);
    if (voi && !voi->GetString(tag::WindowCenter).empty() && !voi->GetString(tag::WindowWidth).empty()) {
        state.level = Truncate(voi->GetAttribute(tag::WindowCenter)->GetValueDouble(1));
        state.width = Truncate(voi->GetAttribute(tag::WindowWidth)->GetValueDouble(1));
    }
    const bool inverse = presentation.GetString(tag::PresentationLUTShape) == "INVERSE";
    if (inverse != (image.Message()->GetPhotometric() == "MONOCHROME1")) {
        state.width = -state.width;
    }
}

void PresentationStateToCurrent(DicomImage& image) {
    if (const SmartPtr<CMessage> presentation = image.State().presentation) {
        // The labels of a state made from the display are the image's already, and drawn as they will be without it.
        if (!image.State().presentationHoldsLabels) {
            LoadPresentationAnnotations(image, image.Labels());
            UndoAlignments(image);
        }
        AdoptGeometry(image);
        AdoptWindow(image, *presentation);
        image.SetPresentationState(nullptr);
    }
}

}  // namespace

std::vector<Member> PresentationMembers() {
    return {
        Property<&DicomImage::GetPresentationState, &DicomImage::SetPresentationState>(
            204, "PresentationState", "The presentation state that decides how the image is displayed"),
        Method<&CurrentToPresentationState>(506, "CurrentToPresentationState", {"usePrivate"},
                                            "Gives the image a presentation state made from its display and labels"),
        Method<&PresentationStateToCurrent>(507, "PresentationStateToCurrent",
                                            "Turns the presentation state into the image's own display and labels"),
    };
}

}  // namespace halvane
