#include "image/presentation/state_writer.h"

#include <cstdlib>

#include "data/dicom_data_sets.h"
#include "frame/uids.h"
#include "image/image_geometry.h"
#include "image/labels/display_turn.h"
#include "image/presentation/annotation_writer.h"
#include "image/presentation/applicable_item.h"
#include "image/presentation/graphic_layer.h"
#include "pixel/new_uid.h"

namespace halvane {
namespace {

std::string TextOr(const CMessage& message, Tag tag, const char* whenEmpty) {
    const std::string text = message.GetString(tag);
    return text.empty() ? whenEmpty : text;
}

void WriteIdentity(CMessage& state) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    state.AddString(tag::SOPClassUID, uid::GrayscaleSoftcopyPresentationStateStorage);
    state.AddString(tag::SOPInstanceUID, NewUID());
    state.AddString(tag::SeriesInstanceUID, NewUID());
    state.AddString(tag::Modality, "PR");
    state.AddInteger(tag::SeriesNumber, 1);
    state.AddInteger(tag::InstanceNumber, 1);
    state.AddString(tag::PresentationCreationDate, Format("%4i%02i%02i", now.wYear, now.wMonth, now.wDay));
    state.AddString(tag::PresentationCreationTime, Format("%02i%02i%02i", now.wHour, now.wMinute, now.wSecond));
    state.AddString(tag::ContentCreatorName, "Halvane");
    state.AddString(tag::ContentLabel, "HALVANE");
    state.AddEmpty(tag::ContentDescription);
}

void CopyPatientAndStudy(CMessage& state, const CMessage& image) {
    if (!image.GetString(tag::SpecificCharacterSet).empty()) {
        state.SetAttribute(image.GetAttribute(tag::SpecificCharacterSet));
    }
    for (const Tag copied : {tag::StudyDate, tag::StudyTime, tag::AccessionNumber, tag::Manufacturer,
                             tag::ReferringPhysicianName, tag::SeriesDescription, tag::PatientName, tag::PatientID,
                             tag::PatientBirthDate, tag::PatientSex, tag::StudyInstanceUID, tag::StudyID}) {
        if (image.Has(copied)) {
            state.SetAttribute(image.GetAttribute(copied));
        } else {
            state.AddEmpty(copied);
        }
    }
}

void WriteReference(CMessage& state, const CMessage& image) {
    const SmartPtr<CMessage> series = MakeItemFor(image);
    series->AddString(tag::SeriesInstanceUID, image.GetString(tag::SeriesInstanceUID));
    state.SetSingleItemSequence(tag::ReferencedSeriesSequence, series);
}

// Geometry

/// The stored pixels that the image's cell shows; all of them when it shows none, or there is no cell.
Rect VisiblePixels(const ImageView& view) {
    const Rect plane = Rect::Of(GetPlaneSize(view));
    const Rect shown = view.viewport ? GetScreenImageRect(view).Moved(-view.viewport->cell.TopLeft()) : Rect{};
    const Point first = MapPointToImage(view, shown.TopLeft());
    const Point last = MapPointToImage(view, {shown.right, shown.bottom});
    const Rect visible = Rect{first.x, first.y, last.x, last.y}.Normalised().Intersection(plane);
    return visible.IsEmpty() ? plane : visible;
}

void AddCorner(CMessage& item, Tag corner, int column, int row) {
    const std::int32_t values[] = {column, row};
    item.AddBinary<std::int32_t>(corner, values);
}

void WriteDisplayedArea(CMessage& state, const ImageView& view) {
    const SmartPtr<CMessage> item = MakeItemFor(view.message);
    const bool fits = view.state.stretchToFit;
    item->AddString(tag::PresentationSizeMode, fits ? "SCALE TO FIT" : "MAGNIFY");
    if (!fits) {
        item->AddBinary<float>(tag::PresentationPixelMagnificationRatio, {&view.state.zoom, 1});
    }

    const Rect area = fits ? Rect::Of(GetPlaneSize(view)) : VisiblePixels(view);
    AddCorner(*item, tag::DisplayedAreaTopLeftHandCorner, area.left + 1, area.top + 1);
    AddCorner(*item, tag::DisplayedAreaBottomRightHandCorner, area.right, area.bottom);

    if (const std::string spacing = view.message.GetString(tag::PixelSpacing); !spacing.empty()) {
        item->AddString(tag::PresentationPixelSpacing, spacing);
    } else {
        item->AddString(tag::PresentationPixelAspectRatio, TextOr(view.message, tag::PixelAspectRatio, "1\\1"));
    }
    state.SetSingleItemSequence(tag::DisplayedAreaSelectionSequence, item);
}

void WriteOrientation(CMessage& state, const ImageView& view) {
    const DisplayTurn turn = DisplayTurn::WithoutVerticalFlip(GetOrientationFlags(view));
    state.AddUS(tag::ImageRotation, static_cast<std::uint16_t>(90 * turn.quarters));
    state.AddString(tag::ImageHorizontalFlip, turn.flipX ? "Y" : "N");
}

// The grey scale

/// Shares one of the image's tables, and returns false when it has no such table.
bool CopyLUT(CMessage& target, const CMessage& image, Tag sequence, int number) {
    const SmartPtr<CMessage> item = image.GetSequenceItem(sequence, number);
    if (item) {
        target.SetSingleItemSequence(sequence, item);
    }
    return static_cast<bool>(item);
}

void WriteModality(CMessage& state, const ImageView& view) {
    if (!CopyLUT(state, view.message, tag::ModalityLUTSequence, view.state.modalityLUT)) {
        state.AddString(tag::RescaleIntercept, TextOr(view.message, tag::RescaleIntercept, "0.0"));
        state.AddString(tag::RescaleSlope, TextOr(view.message, tag::RescaleSlope, "1.0"));
        // PS3.3 C.11.1 requires it beside an intercept; "US" is "unspecified".
        state.AddString(tag::RescaleType, TextOr(view.message, tag::RescaleType, "US"));
    }
}

void WriteVOIAndPresentation(CMessage& state, const ImageView& view) {
    const SmartPtr<CMessage> voi = MakeItemFor(view.message);
    const bool isWindowed = !CopyLUT(*voi, view.message, tag::VOILUTSequence, view.state.voiLUT);
    if (isWindowed) {
        voi->AddInteger(tag::WindowCenter, view.state.level);
        voi->AddString(tag::WindowWidth, std::to_string(std::llabs(view.state.width)));
    }
    state.SetSingleItemSequence(tag::SoftcopyVOILUTSequence, voi);

    if (!CopyLUT(state, view.message, tag::PresentationLUTSequence, view.state.presentationLUT)) {
        const bool inverse = (isWindowed && view.state.width < 0) != (view.message.GetPhotometric() == "MONOCHROME1");
        state.AddString(tag::PresentationLUTShape, inverse ? "INVERSE" : "IDENTITY");
    }
}

/// A hidden overlay is activated in a layer that doesn't exist.
void ActivateOverlays(CMessage& state, DicomDataSets& layers, const ImageView& view) {
    for (int index = 0; index < OverlayState::Count; ++index) {
        const std::uint16_t group = OverlayState::GroupOf(index);
        if (!view.message.Has(tag::OverlayBitsAllocated.InGroup(group))) {
            continue;
        }
        const std::string layer = Format("OVERLAY%i", index);
        state.AddString(tag::OverlayActivationLayer.InGroup(group), layer);
        if (const OverlayState& overlay = view.state.overlays[index]; overlay.visible) {
            layers.AddMessage(MakeGraphicLayerItem(layer, index, overlay.colour.Translated()));
        }
    }
}

}  // namespace

SmartPtr<CMessage> MakePresentationState(const DicomImage& image, bool usePrivate) {
    const ImageView view = image.View();
    auto state = Make<CMessage>();
    WriteIdentity(*state);
    CopyPatientAndStudy(*state, view.message);
    WriteReference(*state, view.message);
    WriteDisplayedArea(*state, view);
    WriteOrientation(*state, view);
    WriteModality(*state, view);
    WriteVOIAndPresentation(*state, view);

    const auto layers = Make<DicomDataSets>();
    WriteAnnotations(image, *state, *layers, usePrivate);
    ActivateOverlays(*state, *layers, view);
    // Type 1 (PS3.3 C.10.7), so a state that shows nothing in a layer has none.
    if (layers->Items().GetSize() > 0) {
        state->SetSequence(tag::GraphicLayerSequence, layers);
    }
    return state;
}

}  // namespace halvane
