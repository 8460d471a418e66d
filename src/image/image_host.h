#pragma once

#include "image/image_view.h"

namespace halvane {

class DicomImage;

/// What images and their collection need of the viewer that shows them. Positions count from 1. Another thread than
/// the viewer's may ask for the layout and report changes, while it holds the collection's lock.
class ImageHost {
public:
    // Layout

    virtual Rect GetDisplayRect() const = 0;
    /// The position of the image in the top-left cell; 0 when there is none.
    virtual long GetCurrentIndex() const = 0;
    virtual int GetCellCount() const = 0;
    /// Cells count from 0, row by row. The spacing is not taken off.
    virtual Rect GetCellRect(int cell) const = 0;
    virtual int GetCellSpacing() const = 0;
    /// The size of a screen pixel in millimetres.
    virtual PointF GetPixelSize() = 0;
    virtual OleColour GetBackColour() const = 0;
    virtual const CSimplePalettePtr& GetCalibration() const = 0;

    // Scrolling

    /// None unless the scroll bars are active.
    virtual std::optional<Point> GetScrollPosition() const = 0;
    /// Follows a scroll that the host has set on the image.
    virtual void ScrollTo(Point position) = 0;
    /// The same after a change of zoom, which also changes the range and needs a full repaint.
    virtual void RescaleAndScrollTo(Point position) = 0;
    /// While an error text stands in the image's place.
    virtual void RemoveScrollRange() = 0;

    // Changes

    virtual void Invalidate(const Rect& area) = 0;
    /// Repaints everything, and works the scroll bars out anew.
    virtual void RefreshDisplay(bool dataChanged) = 0;
    virtual void FireOnDisplayChanged() = 0;
    virtual void FireOnFrameChanging(long position, long frame) = 0;
    /// For cine timers and for labels that are drawn once; null while there is none.
    virtual HWND GetWindow() const = 0;

    // The collection's notices

    virtual bool IsAutoDisplay() const = 0;
    /// Stores the index, and refreshes the display as for changed data.
    virtual void ShowFrom(long currentIndex) = 0;
    /// The images have changed cells: repaints everything, without an event.
    virtual void Redraw() = 0;

protected:
    ~ImageHost() = default;
};

}  // namespace halvane
