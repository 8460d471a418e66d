#pragma once

#include <atomic>

#include "image/dicom_images.h"
#include "image/labels/dicom_labels.h"
#include "net/scp_object.h"
#include "viewer/cell_grid.h"
#include "viewer/direct_draw.h"
#include "viewer/scroll_control.h"
#include "viewer/viewer_properties.h"

namespace halvane {

/// The control that shows its images in a grid of cells, and receives them as a service class provider. Its automation
/// members are listed in viewer_members.cpp.
class DicomViewer final : public COleScrollControl, public ImageHost, private ImageReceiver {
public:
    DicomViewer();
    ~DicomViewer() override;

    static const ClassDescription& Class();
    static const ControlDescription& ControlClass();

    /// For a host without a container: a viewer in a child window or, without a parent, in a hidden one.
    static CDispPtr<DicomViewer> CreateInWindow(HWND parent);

    CDispPtr<DicomImages> Images() const { return images_; }
    CDispPtr<DicomLabels> Labels() const { return labels_; }
    CSCPObject& Provider() { return provider_; }

    const ViewerProperties& Properties() const { return properties_; }
    /// Whoever changes what is shown also redraws.
    void SetProperties(const ViewerProperties& properties);
    using Control::BoundPropertyChanged;
    using Control::SetModifiedFlag;

    /// Out of range, it stores the last position and raises Error::CurrentIndexOutOfRange.
    void SetCurrentIndex(long index);
    /// Null when the first cell is empty.
    CDispPtr<DicomImage> CurrentImage() const { return images_->Items().TryGetAt(currentIndex_); }
    /// The position of the image in the cell under a point; 0 for none.
    long ImageIndexAt(Point point) const;

    void SetCalibration(CSimplePalettePtr curve);
    bool IsUsingDirectDraw();

    // ImageHost

    Rect GetDisplayRect() const override { return Rect::Of(DisplayRect().Extent()); }
    long GetCurrentIndex() const override { return currentIndex_; }
    int GetCellCount() const override { return properties_.multiRows * properties_.multiColumns; }
    Rect GetCellRect(int cell) const override { return Grid().CellRect(cell); }
    int GetCellSpacing() const override { return properties_.cellSpacing; }
    PointF GetPixelSize() override;
    OleColour GetBackColour() const override { return BackColor(); }
    const CSimplePalettePtr& GetCalibration() const override { return calibration_; }

    std::optional<Point> GetScrollPosition() const override;
    void ScrollTo(Point position) override;
    void RescaleAndScrollTo(Point position) override;
    void RemoveScrollRange() override;

    void Invalidate(const Rect& area) override { InvalidateControl(area); }
    void RefreshDisplay(bool dataChanged) override;
    void FireOnDisplayChanged() override;
    void FireOnFrameChanging(long position, long frame) override;
    HWND GetWindow() const override { return Window(); }

    bool IsAutoDisplay() const override { return properties_.autoDisplay; }
    void ShowFrom(long currentIndex) override;
    void Redraw() override;

private:
    void DoPropExchange(PropertyExchange& exchange) override;
    void OnDraw(const DrawRequest& request) override;
    std::optional<std::vector<PALETTEENTRY>> OnGetColorSet() override;
    LRESULT OnMessage(const WindowMessage& message) override;

    bool CanBlitScroll() override;
    void OnScrolled(Point position) override;

    void OnImageReceived(const CDispPtr<DicomImage>& image, int association, long& status) override;
    void OnImageReceivedAsync(const CDispPtr<DicomConnection>& connection, const CDispPtr<DicomImage>& image) override;
    void AddReceived(const CDispPtr<DicomImage>& image, int association, bool isAdded);

    CellGrid Grid() const { return {DisplayRect().Extent(), properties_.multiRows, properties_.multiColumns}; }
    void Paint(const DrawRequest& request, const Rect& area);
    void PaintOn(CSurface& surface, const Rect& bounds);

    bool ScrollBarsActive() const;
    void UpdateScrollBars();
    void ReportScrollToImage();

    LRESULT OnSize(const WindowMessage& message);
    void OnBroadcast(UINT message, WPARAM wParam);
    /// False for a timer that is no image's.
    bool StepCine(UINT_PTR timer);

    /// Runs a task that fires events or moves windows: at once on the control's own thread, from any other later.
    void OnOwnThread(CMessageWindow::Task task);
    void FireUnlessFiring(const Event<>& event, bool& isFiring);

    const DWORD thread_ = GetCurrentThreadId();
    const CDispPtr<DicomImages> images_ = Make<DicomImages>();
    const CDispPtr<DicomLabels> labels_ = Make<DicomLabels>();
    /// Other threads read these under the lock of the images.
    ViewerProperties properties_;
    std::atomic<long> currentIndex_ = 0;
    CSimplePalettePtr calibration_;
    CDirectDraw directDraw_;
    bool isFiringDataChanged_ = false;
    bool isFiringDisplayChanged_ = false;
    CSCPObject provider_;
};

}  // namespace halvane
