#include "image/presentation/annotation_reader.h"
#include "image/labels/label_space.h"

#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "image/presentation/annotation_terms.h"
#include "image/presentation/applicable_item.h"
#include "image/presentation/graphic_layer.h"
#include "image/presentation/private_label_block.h"

namespace halvane {
namespace {

constexpr std::uint16_t FirstCurveGroup = 0x5000;
constexpr std::uint16_t LastCurveGroup = 0x501E;

/// 8 points.
constexpr CY DefaultFontSize{.int64 = 80000};

/// The box of a text that has only an anchor, from that anchor.
constexpr Rect AnchoredBox{-100, -100, 100, -50};

bool Says(const CMessage& item, Tag tag, std::string_view value) {
    return EqualsIgnoreCase(item.GetString(tag), value);
}

/// Takes the coordinates of an item to those of its label.
struct Units {
    bool tied;
    /// What the fractions of DISPLAY units are fractions of.
    Size area;

    Point ToWhole(PointF point) const {
        return tied
                   ? Point{Truncate(point.x), Truncate(point.y)}
                   : Point{Truncate(area.width * double{point.x} + 0.5), Truncate(area.height * double{point.y} + 0.5)};
    }

    PointF ToExact(PointF point) const {
        return tied ? point : PointF{Scale(point.x, area.width), Scale(point.y, area.height)};
    }

    /// A fraction that stands for a whole number gives that number, and not one just below it, which would be
    /// truncated.
    static float Scale(float fraction, int length) {
        constexpr double Tolerance = 0.001;
        const double value = double{fraction} * length;
        return static_cast<float>(std::abs(value - std::round(value)) < Tolerance ? std::round(value) : value);
    }
};

PointF PointAt(const CDataElement& element, std::size_t index = 0) {
    return {element.GetBinary<float>(2 * index), element.GetBinary<float>(2 * index + 1)};
}

CDispPtr<DicomLabel> NewLabel(const GraphicLayer& layer, bool tied) {
    auto label = Make<DicomLabel>();
    Label& state = label->State();
    state.foreColour = state.backColour = {layer.colour};
    state.lineWidth = 1;
    state.imageTied = tied;
    state.scaleWithCell = !tied;
    return label;
}

// Text objects

void ReadJustification(Label& label, const CMessage& item) {
    for (std::size_t horizontal = 0; horizontal < term::Justifications.size(); ++horizontal) {
        if (Says(item, tag::BoundingBoxTextHorizontalJustification, term::Justifications[horizontal])) {
            label.alignment = static_cast<LabelAlignment>(horizontal);
        }
    }
}

void ReadAnchor(Label& label, const CMessage& item, Size area) {
    label.anchorImageTied = Says(item, tag::AnchorPointAnnotationUnits, term::Pixel);
    label.showAnchor = Says(item, tag::AnchorPointVisibility, "Y");
    const Point anchor = Units{label.anchorImageTied, area}.ToWhole(PointAt(*item.GetAttribute(tag::AnchorPoint)));
    label.anchorX = anchor.x;
    label.anchorY = anchor.y;
    if (label.imageTied && !label.anchorImageTied) {
        label.scaleWithCell = true;  // which then concerns the anchor alone
    }
}

Rect RotateRectAboutCentre(const Rect& rect) {
    const Point centre = CentreOf(rect);
    return {centre.x + (rect.bottom - centre.y), centre.y + (centre.x - rect.right), centre.x + (rect.top - centre.y),
            centre.y + (centre.x - rect.left)};
}

/// The order of the corners tells which way the text runs (PS3.3 C.10.5.1.1).
void ReadBox(Label& label, const CMessage& item, Size area) {
    const Units units{label.imageTied, area};
    const PointF first = units.ToExact(PointAt(*item.GetAttribute(tag::BoundingBoxTopLeftHandCorner)));
    const PointF last = units.ToExact(PointAt(*item.GetAttribute(tag::BoundingBoxBottomRightHandCorner)));
    label.left = first.x;
    label.top = first.y;
    label.width = last.x - first.x;
    label.height = last.y - first.y;

    const bool sideways = (label.width < 0) != (label.height < 0);
    label.angle = (label.height < 0 ? 180.0F : 0.0F) + (sideways ? 90.0F : 0.0F);
    // Drawing turns the box back, but only that of a text which rotates.
    if (sideways && label.rotateTextWithImage) {
        label.SetRect(RotateRectAboutCentre(label.GetRect()));
    }
}

CDispPtr<DicomLabel> ReadTextObject(const CMessage& item, const GraphicLayer& layer, const CMessage& source) {
    CDispPtr<DicomLabel> label = NewLabel(layer, Says(item, tag::BoundingBoxAnnotationUnits, term::Pixel));
    Label& state = label->State();
    Check(label->Font().put_Size(DefaultFontSize));
    state.scaleFontSize = false;
    state.rotateTextWithImage = true;
    state.text = LoadText(source, item, tag::UnformattedTextValue);
    ReadJustification(state, item);
    const Size area = ReadPrivateAttributes(*label, item, source);

    if (item.Has(tag::AnchorPoint)) {
        ReadAnchor(state, item, area);
    }
    if (item.Has(tag::BoundingBoxTopLeftHandCorner)) {
        ReadBox(state, item, area);
    } else {
        state.SetRect(AnchoredBox.Moved({state.anchorX, state.anchorY}));
        state.imageTied = state.anchorImageTied;
    }
    return label;
}

// Graphic objects

float WholeDistance(Point a, Point b) {
    return static_cast<float>(Truncate(std::hypot(a.x - b.x, a.y - b.y)));
}

void SetEllipse(Label& label, Point centre, float width, float height) {
    label.type = LabelType::Ellipse;
    label.left = static_cast<float>(centre.x) - width / 2;
    label.top = static_cast<float>(centre.y) - height / 2;
    label.width = width;
    label.height = height;
}

/// The points are the ends of the major axis and then of the minor one.
void SetEllipseFromAxes(Label& label) {
    const std::vector<Point>& ends = label.points;
    const Point centre{(ends[0].x + ends[1].x) / 2, (ends[0].y + ends[1].y) / 2};
    const Point axis = ends[1] - ends[0];
    const float major = WholeDistance(ends[0], ends[1]);
    const float minor = WholeDistance(ends[2], ends[3]);
    if (axis.x == 0 && axis.y > 0) {
        SetEllipse(label, centre, minor, major);
    } else {
        SetEllipse(label, centre, major, minor);
        label.angle = static_cast<float>(std::atan2(axis.y, axis.x) * 180 / std::numbers::pi);
    }
}

std::size_t PointsNeeded(std::string_view type) {
    if (type == term::Ellipse) {
        return 4;
    }
    return type == term::PolyLine || type == term::Interpolated || type == term::Circle ? 2 : 1;
}

void SetShape(Label& label, std::string_view type) {
    const std::vector<Point>& points = label.points;
    if (type == term::Point) {
        label.type = LabelType::Bitmap;
    } else if (type == term::PolyLine) {
        label.type = points.front() == points.back() ? LabelType::Polygon : LabelType::PolyLine;
    } else if (type == term::Interpolated) {
        label.type = LabelType::Interpolated;
    } else if (type == term::Circle) {
        const float diameter = 2 * WholeDistance(points[0], points[1]);
        SetEllipse(label, points[0], diameter, diameter);
    } else if (type == term::Ellipse) {
        SetEllipseFromAxes(label);
    }
}

/// Null for a graphic with too few points.
CDispPtr<DicomLabel> ReadGraphicObject(const CMessage& item, const GraphicLayer& layer, const CMessage& source) {
    const std::string type = ToUpper(item.GetString(tag::GraphicType));
    const SmartPtr<CDataElement> data = item.GetAttribute(tag::GraphicData);
    const std::size_t count = data->CountOf<float>() / 2;
    if (count < PointsNeeded(type)) {
        return nullptr;
    }

    CDispPtr<DicomLabel> label = NewLabel(layer, Says(item, tag::GraphicAnnotationUnits, term::Pixel));
    Label& state = label->State();
    // An open graphic has no Graphic Filled (PS3.3 C.10.5).
    state.transparent = !Says(item, tag::GraphicFilled, "Y");
    const Units units{state.imageTied, ReadPrivateAttributes(*label, item, source)};
    for (std::size_t index = 0; index < count; ++index) {
        state.points.push_back(units.ToWhole(PointAt(*data, index)));
    }
    SetShape(state, type);
    ReadPrivateShape(state, item);
    return label;
}

// Layers

void LoadObjects(const CMessage& annotation, const GraphicLayer& layer, const CMessage& source, DicomLabels& labels) {
    for (const SmartPtr<CMessage>& item : annotation.GetSequenceItems(tag::TextObjectSequence)) {
        labels.AddLabel(ReadTextObject(*item, layer, source));
    }
    for (const SmartPtr<CMessage>& item : annotation.GetSequenceItems(tag::GraphicObjectSequence)) {
        if (CDispPtr<DicomLabel> label = ReadGraphicObject(*item, layer, source)) {
            labels.AddLabel(std::move(label));
        }
    }
}

CDispPtr<DicomLabel> ReadCurve(const CDataElement& data, const GraphicLayer& layer) {
    CDispPtr<DicomLabel> label = NewLabel(layer, true);
    Label& state = label->State();
    state.type = LabelType::PolyLine;
    state.backColour = {Black};
    state.transparent = false;
    for (std::size_t index = 0; index + 1 < data.CountOf<std::uint16_t>(); index += 2) {
        state.points.push_back({data.GetBinary<std::uint16_t>(index), data.GetBinary<std::uint16_t>(index + 1)});
    }
    return label;
}

void LoadCurves(const GraphicLayer& layer, const CMessage& source, DicomLabels& labels) {
    for (std::uint16_t group = FirstCurveGroup; group <= LastCurveGroup; group += 2) {
        if (layer.IsNamedBy(source, tag::CurveActivationLayer.InGroup(group))) {
            labels.AddLabel(ReadCurve(*source.GetAttribute(tag::CurveData.InGroup(group)), layer));
        }
    }
}

}  // namespace

void LoadPresentationAnnotations(const DicomImage& image, DicomLabels& labels) {
    const ImageView view = image.View();
    const CMessage& source = view.GetPresentationSource();

    std::map<std::string, std::vector<SmartPtr<CMessage>>> byLayer;
    for (const SmartPtr<CMessage>& annotation : source.GetSequenceItems(tag::GraphicAnnotationSequence)) {
        if (AppliesTo(*annotation, view.message, view.state.frame)) {
            byLayer[ToUpper(annotation->GetString(tag::GraphicLayer))].push_back(annotation);
        }
    }

    std::set<std::string> loaded;  // a name that several layers share counts once
    for (const GraphicLayer& layer : GetGraphicLayers(source)) {
        if (const std::string name = ToUpper(layer.name); loaded.insert(name).second) {
            for (const SmartPtr<CMessage>& annotation : byLayer[name]) {
                LoadObjects(*annotation, layer, source, labels);
            }
            LoadCurves(layer, source, labels);
        }
    }
}

}  // namespace halvane
