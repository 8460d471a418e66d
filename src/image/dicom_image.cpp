/*
 * Holds a data set together with its display state, labels and caches, and keeps the viewer in
 * step with them. Setters change the state and then call Redraw, which drops stale renderings and
 * has Repaint invalidate as little as the change allows. The viewer is reached through the
 * collection in shownIn_; without one, the image works but paints nothing. Events fired on the way
 * can run client code that changes the image, so the order of steps matters throughout.
 */
#include "image/dicom_image.h"

#include <cstdint>
#include <utility>

#include "image/dicom_images.h"
#include "image/image_members.h"
#include "image/labels/dicom_labels.h"
#include "image/pixel_statistics.h"
#include "pixel/new_uid.h"
#include "pixel/pixel_data.h"

namespace halvane {
namespace {

// The numbers under which this class offers the members that DataSetMembers builds.
constexpr DataSetMemberIds DataSetIds{
    .attributes = 8,
    .command = 710,
    .receivedSyntax = 106,
    .tag = 217,
    .name = 13,
    .patientId = 14,
    .sex = 20,
    .dateOfBirth = 102,
    .dateOfBirthAsDate = 21,
    .studyUid = 18,
    .studyDescription = 17,
    .seriesUid = 16,
    .seriesDescription = 15,
    .instanceUid = 12,
    .sopClass = 226,
    .writeFile = 27,
    .writeField = 108,
    .writeStream = 110,
    .writeMemory = 221,
    .writeArray = 700,
    .send = 107,
};

int Thousandths(int length, int share) {
    return static_cast<int>(std::int64_t{length} * share / 1000);
}

Rect OwnPlace(const DisplayState& state, const Rect& display) {
    const Point corner{Thousandths(display.Width(), state.left), Thousandths(display.Height(), state.top)};
    // The size comes from the difference of the shares, not from two rounded corners, so equal
    // shares give equal sizes anywhere. On a display 1920 wide, left 250 and right 750 give an
    // offset of 480 and a width of 960.
    const Size size{Thousandths(display.Width(), state.right - state.left),
                    Thousandths(display.Height(), state.bottom - state.top)};
    return Rect::At(display.TopLeft() + corner, size);
}

/// A copy starts afresh in its reslicing, its mask frame and its overlays.
DisplayState StateForCopy(DisplayState state) {
    const DisplayState fresh;
    state.plane = fresh.plane;
    state.position = fresh.position;
    state.hingeX = fresh.hingeX;
    state.hingeY = fresh.hingeY;
    state.maskFrame = fresh.maskFrame;
    state.overlays = fresh.overlays;
    return state;
}

}  // namespace

DicomImage::DicomImage() : state_(DisplayState::Initial()), labels_(Make<DicomLabels>(this)) {
    for (const Tag uid : {tag::SOPInstanceUID, tag::StudyInstanceUID, tag::SeriesInstanceUID}) {
        Message()->AddString(uid, NewUID());
    }
}

// Once the delegated constructor is done the object counts as constructed, so if SetDefaultWindows
// raises, the destructor still runs and detaches the labels.
DicomImage::DicomImage(SmartPtr<CMessage> message) : DicomImage(std::move(message), DisplayState::Initial()) {
    SetDefaultWindows();
}

DicomImage::DicomImage(SmartPtr<CMessage> message, DisplayState state)
    : DicomDataSet(std::move(message)), state_(std::move(state)), labels_(Make<DicomLabels>(this)) {}

DicomImage::~DicomImage() {
    // The labels point back to the image and are reference-counted, so a client may hold them for
    // longer than the image lives.
    labels_->ForgetImage();
}

CDispPtr<DicomImage> DicomImage::FromReceived(SmartPtr<CMessage> message) {
    try {
        // The message is copied, not moved, because the handler needs it again. The second attempt
        // leaves out the default window and keeps the initial state.
        return Make<DicomImage>(message);
    } catch (const DCM_Exception&) {
        return Make<DicomImage>(std::move(message), DisplayState::Initial());
    }
}

CDispPtr<DicomImage> DicomImage::Clone() const {
    // The copy is built on the same message, and by the constructor that sets no default window,
    // so it keeps the window of this image. The cine settings go along below, but not the timer,
    // which only OnCineChanged creates.
    CDispPtr<DicomImage> copy = Make<DicomImage>(Message(), StateForCopy(state_));
    copy->SetHostTag(HostTag());
    copy->presentationState_ = presentationState_;
    copy->cine_ = cine_;
    copy->cacheDisplay_ = cacheDisplay_;
    copy->cacheDecompressed_ = cacheDecompressed_;
    for (const CDispPtr<DicomLabel>& label : labels_->Snapshot()) {
        copy->labels_->AddLabel(label);
    }
    return copy;
}

ImageView DicomImage::View() const {
    ImageView view{*Message(), state_};
    if (ImageHost* host = Host()) {
        const PointF pixelSize = host->GetPixelSize();
        // Without a host the viewport stays unset, and the view describes the image outside any
        // cell.
        view.viewport = Viewport{.cell = GetCellRect().Inflated(-host->GetCellSpacing()),
                                 .pixelSizeX = pixelSize.x,
                                 .pixelSizeY = pixelSize.y,
                                 .scrollPosition = host->GetScrollPosition()};
    }
    return view;
}

ImageHost* DicomImage::Host() const {
    return shownIn_ ? shownIn_->Host() : nullptr;
}

void DicomImage::SetShownIn(DicomImages* images) {
    shownIn_ = images;
    // The timer belongs to the window of the viewer that the image is leaving.
    cineTimer_.reset();
}

long DicomImage::FindImageIndex() const {
    // Needs a collection: callers ask Host() first, which is null without one. Positions count
    // from 1, and 0 means not found.
    const long position = shownIn_->Items().Find(*this);
    if (position == 0) {
        ThrowDicomError(Error::ImageNumberNotFound);
    }
    return position;
}

bool DicomImage::IsOnViewerPage() const {
    const ImageHost* host = Host();
    if (!host) {
        return false;
    }
    // With 4 cells and current index 5, images 5 to 8 get cells 0 to 3, and image 9 gets 4, which
    // is off the page.
    const long cell = FindImageIndex() - host->GetCurrentIndex();
    return cell >= 0 && cell < host->GetCellCount();
}

bool DicomImage::IsVisibleInViewer() const {
    return Host() && (state_.HasOwnPlacement() || IsOnViewerPage());
}

Rect DicomImage::GetCellRect() const {
    const ImageHost* host = Host();
    if (!host) {
        return {};
    }
    if (state_.HasOwnPlacement()) {
        return OwnPlace(state_, host->GetDisplayRect());
    }
    // An image off the page is given the first cell's rectangle, so that its view still has a cell
    // to be measured against.
    return host->GetCellRect(IsOnViewerPage() ? FindImageIndex() - host->GetCurrentIndex() : 0);
}

// The host's event handlers can do anything, also take the image out of its viewer: after a call that may fire an
// event, Host() is asked anew.

void DicomImage::Redraw(Change change) {
    if (state_.width == 0) {
        state_.width = 1;
    }
    // Cleared even if nothing is painted now, or a hidden image would come back with its old
    // rendering.
    if (change.appearance) {
        cache_.Clear();
    }
    if (!showUpdates_ || !IsVisibleInViewer()) {
        return;
    }
    Repaint(*Host(), change);
    if (ImageHost* host = Host(); host && change.appearance) {
        host->FireOnDisplayChanged();
    }
}

void DicomImage::Repaint(ImageHost& host, Change change) const {
    // If only the content changed, the image's own rectangle is enough. A change of geometry may
    // uncover ground where the image lay before, so it takes the whole cell, or the whole display
    // where that is a single cell.
    if (!change.geometry) {
        host.Invalidate(GetScreenImageRect(View()));
    } else if (host.GetCellCount() != 1 || state_.HasOwnPlacement()) {
        host.Invalidate(GetCellRect());
    } else {
        host.RefreshDisplay(change.data);
    }
}

// To be called after the pixel values have been changed in place: whatever was derived from the
// old ones is dropped, and the image is painted afresh.
void DicomImage::PixelsModified() {
    Message()->NoteChanged();
    errorText_.clear();
    // First, because an event handler may have the viewer paint at once.
    ReleaseDecodedFrames();
    Redraw({.appearance = true, .geometry = true, .data = true});
}

void DicomImage::SetFrame(int frame) {
    if (frame == state_.frame) {
        return;
    }
    // With 10 frames, 11 becomes 1 and 25 becomes 5. The remainder wraps only at the upper end, so
    // callers pass at least 1.
    const int previous = std::exchange(state_.frame, (frame - 1) % Message()->GetNumberOfFrames() + 1);
    if (ImageHost* host = Host()) {
        host->FireOnFrameChanging(FindImageIndex(), state_.frame);
    }
    Redraw({});
    // The frame left behind is freed unless decoded frames are to be kept. The numbers are
    // compared again because wrapping, or a handler of the event above, may have led back to the
    // previous frame, which is then still in use.
    if (const SmartPtr<CPixelData> pixels = Message()->GetPixelData();
        pixels && !cacheDecompressed_ && previous != state_.frame) {
        pixels->ReleaseFrame(*Message(), previous);
    }
}

void DicomImage::SetDefaultWindows() {
    const Window window = GetDefaultWindow(*Message(), state_.modalityLUT > 0);
    state_.level = window.level;
    state_.width = window.width;
    Redraw({.appearance = true});
}

void DicomImage::SetPresentationState(CDispPtr<DicomDataSet> presentationState) {
    AttachPresentationState(std::move(presentationState), false);
}

void DicomImage::SetOwnPresentationState(CDispPtr<DicomDataSet> presentationState) {
    AttachPresentationState(std::move(presentationState), true);
}

void DicomImage::AttachPresentationState(CDispPtr<DicomDataSet> presentationState, bool holdsLabels) {
    // Read before the pointer is moved from below. A null argument detaches the presentation state
    // and clears the label flag with it.
    state_.presentation = presentationState ? presentationState->Message() : nullptr;
    state_.presentationHoldsLabels = state_.presentation && holdsLabels;
    // An image that held itself would never be freed.
    presentationState_ = presentationState.Get() == this ? Make<DicomDataSet>(Message()) : std::move(presentationState);
    Redraw({.appearance = true, .geometry = true});
}

void DicomImage::SetShowUpdates(bool show) {
    // Only the change from off to on repaints, to catch up on what was held back. Appearance need
    // not be named, since Redraw clears the cache while updates are off too.
    if (std::exchange(showUpdates_, show) != show && show) {
        Redraw({.geometry = true});
    }
}

void DicomImage::SetCacheDisplay(bool cache) {
    if (std::exchange(cacheDisplay_, cache) && !cache) {
        // Only switching off frees memory: the rendered frames, and the decoded ones as well.
        cache_.DropRenderedFrames();
        ReleaseDecodedFrames();
    }
}

void DicomImage::SetCacheDecompressed(bool cache) {
    if (std::exchange(cacheDecompressed_, cache) && !cache) {
        ReleaseDecodedFrames();
    }
}

void DicomImage::ReleaseDecodedFrames() {
    // An image without pixel data has nothing to release.
    if (const SmartPtr<CPixelData> pixels = Message()->GetPixelData()) {
        pixels->ReleaseFrames(*Message());
    }
}

const ClassDescription& DicomImage::Class() {
    // Built on the first call and shared by all images. The member lists come from functions such
    // as CineMembers, so a new member is added there and only a new list is joined here.
    static const ClassDescription description{"DicomImage", ClassNumber::DicomImage,
                                              "A DICOM image, with the way in which it is displayed",
                                              DispatchTable::Join({
                                                  DataSetMembers(DataSetIds),
                                                  DisplayMembers(),
                                                  ColourTableMembers(),
                                                  CineMembers(),
                                                  GeometryMembers(),
                                                  StatisticsMembers(),
                                                  PixelMembers(),
                                                  DerivedImageMembers(),
                                                  ExchangeMembers(),
                                                  ImageLabelMembers(),
                                                  PresentationMembers(),
                                                  {ObjectTypeProperty(19), AddressProperty()},
                                              })};
    return description;
}

}  // namespace halvane
