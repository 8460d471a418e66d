#pragma once

#include <optional>
#include <string>

#include "data/dicom_data_set.h"
#include "image/cine.h"
#include "image/image_host.h"
#include "image/render/render.h"
#include "platform/window_timer.h"

namespace halvane {

class DicomImages;
class DicomLabels;

/// What a change means for the caches and the viewer.
struct Change {
    /// The pixels look different: tables and rendered frames are stale.
    bool appearance = false;
    /// The image's extent or place is different.
    bool geometry = false;
    bool data = false;
};

/// A data set with the state in which it is displayed. Its automation members are listed by subject in image_members.h.
class DicomImage final : public DicomDataSet {
public:
    /// A new instance, study and series without pixels.
    DicomImage();
    /// Shares the message, and starts with its default window.
    explicit DicomImage(SmartPtr<CMessage> message);
    DicomImage(SmartPtr<CMessage> message, DisplayState state);
    ~DicomImage() override;

    /// For an image from a peer, which must not be lost because its pixels cannot be decoded here: it then starts with
    /// the initial window.
    static CDispPtr<DicomImage> FromReceived(SmartPtr<CMessage> message);

    /// Another image over the same message, displayed the same way and with copies of the labels, in no collection.
    CDispPtr<DicomImage> Clone() const;

    static const ClassDescription& Class();
    const ClassDescription& Description() const override { return Class(); }

    /// Whoever changes the state calls Redraw.
    DisplayState& State() { return state_; }
    const DisplayState& State() const { return state_; }
    RenderCache& Cache() { return cache_; }
    ImageView View() const;
    DicomLabels& Labels() const { return *labels_; }

    /// The viewer that shows the image's collection; null when there is none.
    ImageHost* Host() const;
    /// In one of the cells of the viewer's grid, or where it would be but for a place of its own.
    bool IsOnViewerPage() const;
    /// On the viewer's page, or in a place of its own.
    bool IsVisibleInViewer() const;
    /// With the spacing between cells; empty without a viewer.
    Rect GetCellRect() const;

    void Redraw(Change change);
    /// After the pixel data have been replaced or written to.
    void PixelsModified();

    /// A frame beyond the last counts on from the first.
    void SetFrame(int frame);
    void SetDefaultWindows();

    /// Null for none. It is shared, not copied, and the display state's `presentation` is its message.
    CDispPtr<DicomDataSet> GetPresentationState() const { return presentationState_; }
    void SetPresentationState(CDispPtr<DicomDataSet> presentationState);
    /// For a state made from the image's display, which holds copies of its labels.
    void SetOwnPresentationState(CDispPtr<DicomDataSet> presentationState);

    // In a viewer, either setter starts the playing anew.
    CineMode GetCineMode() const { return cine_.mode; }
    void SetCineMode(CineMode mode);
    float GetCineRate() const { return cine_.rate; }
    void SetCineRate(float rate);
    /// The viewer answers a WM_TIMER with the identifier of one of its images by calling that image's OnCineTimer.
    UINT_PTR CineTimerId() const { return reinterpret_cast<UINT_PTR>(this); }
    void OnCineTimer();

    /// Whether changes repaint the viewer.
    bool ShowsUpdates() const { return showUpdates_; }
    void SetShowUpdates(bool show);

    /// Whether a repaint may use the frames rendered before.
    bool CachesDisplay() const { return cacheDisplay_; }
    void SetCacheDisplay(bool cache);

    /// Whether a decoded frame is kept when another one is shown.
    bool CachesDecompressed() const { return cacheDecompressed_; }
    void SetCacheDecompressed(bool cache);

    /// The message of the last paint that failed, which is shown in place of the image.
    const std::string& ErrorText() const { return errorText_; }
    void SetErrorText(std::string text) { errorText_ = std::move(text); }

private:
    friend class DicomImages;

    /// Only for an image that has a viewer.
    long FindImageIndex() const;
    void Repaint(ImageHost& host, Change change) const;
    void AttachPresentationState(CDispPtr<DicomDataSet> presentationState, bool holdsLabels);
    void ReleaseDecodedFrames();
    void OnCineChanged();
    void SetShownIn(DicomImages* images);

    /// Set by the image's collection, and only while that has a viewer, which keeps it alive.
    DicomImages* shownIn_ = nullptr;
    DisplayState state_;
    CDispPtr<DicomDataSet> presentationState_;
    const CDispPtr<DicomLabels> labels_;
    RenderCache cache_;
    Cine cine_;
    std::optional<WindowTimer> cineTimer_;
    DWORD cineStart_ = 0;
    std::string errorText_;
    bool showUpdates_ = true;
    bool cacheDisplay_ = true;
    bool cacheDecompressed_ = false;
};

}  // namespace halvane
