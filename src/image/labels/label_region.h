#pragma once

#include <vector>

#include "image/labels/label.h"

namespace halvane {

/// The pixels that a label covers within an area, as runs one pixel high, in reading order. Lines, curves and arcs
/// cover none; texts and rulers cover their box.
///
/// This is arithmetic and not a GDI region, whose ellipses are lopsided and whose size grows with the label's.
std::vector<Rect> GetRegionRuns(const Label& label, const Rect& within);

/// The smallest rectangle with every point on or inside its edges; all zero for no points.
Rect BoundsOf(const std::vector<Point>& points);

/// The label's rectangle in whole units, the same whichever corner it was drawn from.
Rect GetUprightBox(const Label& label);

/// Takes positions back through the angle by which a label is turned about the centre of its box.
class Unrotation {
public:
    explicit Unrotation(const Label& label);

    BasicPoint<double> operator()(BasicPoint<double> point) const;

private:
    BasicPoint<double> centre_;
    double cosine_ = 1;
    double sine_ = 0;
};

}  // namespace halvane
