#include "image/presentation/annotation_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/dicom_data_sets.h"
#include "image/coord_transform.h"
#include "image/labels/display_turn.h"
#include "image/labels/draw_label.h"
#include "image/labels/label_outline.h"
#include "image/presentation/annotation_terms.h"
#include "image/presentation/applicable_item.h"
#include "image/presentation/graphic_layer.h"
#include "image/presentation/private_label_block.h"

namespace halvane {
namespace {

// Coordinates

/// An image in no viewer is its own cell.
Size CellSizeOf(const ImageView& view) {
    const Size cell = view.viewport ? view.viewport->cell.Extent() : Size{};
    return cell.IsEmpty() ? GetOrientationFlags(view).Apply({view.message.GetColumns(), view.message.GetRows()}) : cell;
}

/// Rulers and markers say something about the image, so they are stored where they lie on it.
void MoveOntoImage(StoredLabel& stored, const ImageView& view) {
    Label& label = stored.state;
    const Size cell = CellSizeOf(view);
    const Size extent = label.scaleWithCell ? ThousandthsOfCell : cell;
    const double scaleX = label.scaleWithCell ? static_cast<double>(cell.width) / extent.width : 1;
    const double scaleY = label.scaleWithCell ? static_cast<double>(cell.height) / extent.height : 1;
    // A text box without a width or height reaches the edge of its cell.
    const auto farEdge = [&](double start, double length, int edge) {
        return label.IsTextType() && length == 0 ? edge : start + length;
    };

    const CoordTransform transform(CellGeometry::Of(view, Rect::Of(cell)), GetOrientationFlags(view));
    const auto onImage = [&](double x, double y) {
        return transform.ToImage({Truncate(x * scaleX + 0.5), Truncate(y * scaleY + 0.5)});
    };
    const Point first = onImage(label.left, label.top);
    const Point last =
        onImage(farEdge(label.left, label.width, extent.width), farEdge(label.top, label.height, extent.height));
    label.left = static_cast<float>(first.x);
    label.top = static_cast<float>(first.y);
    label.width = static_cast<float>(last.x - first.x);
    label.height = static_cast<float>(last.y - first.y);
    stored.fontScale = label.scaleFontSize ? std::min(scaleX, scaleY) : 1;
}

void Normalise(float& start, float& length) {
    start += std::min(length, 0.0F);
    length = std::abs(length);
}

StoredLabel ToStored(const Label& label, const DicomImage& image) {
    const ImageView view = image.View();
    StoredLabel stored{label};
    const bool moved = !label.imageTied && (label.type == LabelType::Ruler || label.type == LabelType::Special);
    if (label.imageTied) {
        stored.state.alignment = AdjustAlignment(label, label.alignment, &image);
    } else if (moved) {
        MoveOntoImage(stored, view);
    } else {
        stored.inImagePixels = false;
        stored.divisor = label.scaleWithCell ? ThousandthsOfCell : CellSizeOf(view);
    }

    // Readers take the order of a text box's corners for a rotation. That is wanted only to keep a marker upright on
    // an image that is turned.
    if (label.IsTextType() && (!moved || DisplayTurn::Of(view).IsMirrored())) {
        Normalise(stored.state.left, stored.state.width);
        Normalise(stored.state.top, stored.state.height);
    }
    return stored;
}

// Shapes

struct Graphic {
    std::string_view type;
    std::vector<PointF> points;
};

std::vector<PointF> ToFloats(std::span<const Point> points) {
    std::vector<PointF> result;
    for (const Point point : points) {
        result.push_back({static_cast<float>(point.x), static_cast<float>(point.y)});
    }
    return result;
}

/// For a shape that is symmetrical about its horizontal axis: the points of a turned one run the other way round.
std::vector<PointF> Turned(std::vector<PointF> points, const Label& label) {
    if (label.angle == 0) {
        return points;
    }
    const double radians = label.angle * std::numbers::pi / 180;
    const auto middle = [](double start, double length) {
        return (Truncate(start + 0.5) + Truncate(start + length + 0.5)) / 2;
    };
    const Point centre{middle(label.left, label.width), middle(label.top, label.height)};
    for (PointF& point : points) {
        const double x = double{point.x} - centre.x;
        const double y = double{point.y} - centre.y;
        point = {static_cast<float>(centre.x + x * std::cos(radians) + y * std::sin(radians)),
                 static_cast<float>(centre.y + x * std::sin(radians) - y * std::cos(radians))};
    }
    return points;
}

/// The major axis comes first.
Graphic EllipseOf(const Label& label) {
    const PointF centre{label.left + label.width / 2, label.top + label.height / 2};
    const PointF left{label.left, centre.y};
    const PointF right{label.left + label.width, centre.y};
    const PointF top{centre.x, label.top};
    const PointF bottom{centre.x, label.top + label.height};
    if (std::abs(label.width) == std::abs(label.height)) {
        return {term::Circle, {centre, left}};
    }
    const bool wide = std::abs(label.width) > std::abs(label.height);
    return {term::Ellipse,
            Turned(wide ? std::vector{left, right, top, bottom} : std::vector{top, bottom, left, right}, label)};
}

/// Not for a bitmap. No points for a label that the standard has no graphic for.
Graphic GraphicOf(const DicomLabel& source, const Label& label, const DicomImage& image) {
    const PointF first{label.left, label.top};
    const PointF last{label.left + label.width, label.top + label.height};
    switch (label.type) {
        case LabelType::Ellipse:
            return EllipseOf(label);
        case LabelType::Rectangle:
            return {term::PolyLine, Turned({first, {last.x, first.y}, last, {first.x, last.y}, first}, label)};
        case LabelType::Line:
            return {term::PolyLine, {first, last}};
        case LabelType::PolyLine:
            return {term::PolyLine, ToFloats(label.points)};
        case LabelType::Polygon: {
            std::vector<PointF> points = ToFloats(label.points);
            if (points.size() > 1) {
                points.push_back(points.front());
            }
            return {term::PolyLine, points};
        }
        case LabelType::Interpolated:
            return {term::Interpolated, ToFloats(label.points)};
        case LabelType::Arrow:
        case LabelType::Ruler: {
            const auto round = [](float value) { return Truncate(value + 0.5); };
            const Rect line{round(first.x), round(first.y), round(last.x), round(last.y)};
            return {term::PolyLine, ToFloats(GetOutlinePoints(source, {.line = line, .image = &image}))};
        }
        default:
            return {};
    }
}

// Items

/// False when a coordinate is not finite.
bool AddPoints(CMessage& item, Tag tag, std::span<const PointF> points, Size divisor) {
    std::vector<float> values;
    for (const PointF point : points) {
        values.push_back(point.x / static_cast<float>(divisor.width));
        values.push_back(point.y / static_cast<float>(divisor.height));
    }
    item.AddBinary<float>(tag, values);
    return std::ranges::all_of(values, [](float value) { return std::isfinite(value); });
}

std::string_view UnitsOf(const StoredLabel& stored) {
    return stored.inImagePixels ? term::Pixel : term::Display;
}

std::string_view JustificationOf(LabelAlignment alignment) {
    const std::size_t horizontal = static_cast<std::size_t>(alignment) % 4;
    return term::Justifications[horizontal < term::Justifications.size() ? horizontal : 0];
}

/// Collects the Graphic Annotation items of one image. Whatever shows nothing gets no item: an object without text or
/// points would make other readers refuse the whole state.
class AnnotationWriter {
public:
    AnnotationWriter(const DicomImage& image, bool usePrivate) : image_(image), usePrivate_(usePrivate) {}

    /// Whether anything was written.
    bool Write(const DicomLabel& label, const std::string& layer) {
        const std::size_t before = annotations_.size();
        const Job job{label, ToStored(label.State(), image_), layer};
        const Label& state = job.stored.state;
        if (state.IsTextType()) {
            WriteText(job);
        } else if (state.type == LabelType::Bitmap) {
            for (const PointF pixel : ToFloats(state.points)) {
                WriteGraphic(job, {term::Point, {pixel}});
            }
        } else if (const Graphic graphic = GraphicOf(label, state, image_); graphic.points.size() > 1) {
            WriteGraphic(job, graphic);
        }
        return annotations_.size() > before;
    }

    /// The sequence is Type 1 (PS3.3 C.10.5): without an item, the state has none.
    void StoreIn(CMessage& state) const {
        if (annotations_.empty()) {
            return;
        }
        StoreTexts(state, texts_);
        state.SetSequence(tag::GraphicAnnotationSequence, annotations_);
    }

private:
    struct Job {
        const DicomLabel& label;
        StoredLabel stored;
        std::string_view layer;
    };

    void WriteText(const Job& job) {
        const Label& state = job.stored.state;
        std::wstring text = GetShownText(state, &image_);
        const PointF first{state.left, state.top};
        const PointF last{state.left + state.width, state.top + state.height};

        const auto object = Make<CMessage>();
        if (text.find_first_not_of(L' ') != text.npos &&
            AddPoints(*object, tag::BoundingBoxTopLeftHandCorner, {&first, 1}, job.stored.divisor) &&
            AddPoints(*object, tag::BoundingBoxBottomRightHandCorner, {&last, 1}, job.stored.divisor)) {
            object->AddString(tag::BoundingBoxAnnotationUnits, UnitsOf(job.stored));
            object->AddString(tag::BoundingBoxTextHorizontalJustification, JustificationOf(state.alignment));
            texts_.push_back({object, tag::UnformattedTextValue, std::move(text)});
            Append(job, tag::TextObjectSequence, object);
        }
    }

    void WriteGraphic(const Job& job, const Graphic& graphic) {
        const auto object = Make<CMessage>();
        if (AddPoints(*object, tag::GraphicData, graphic.points, job.stored.divisor)) {
            object->AddString(tag::GraphicAnnotationUnits, UnitsOf(job.stored));
            object->AddUS(tag::GraphicDimensions, 2);
            object->AddUS(tag::NumberOfGraphicPoints, static_cast<std::uint16_t>(graphic.points.size()));
            object->AddString(tag::GraphicType, graphic.type);
            object->AddString(tag::GraphicFilled, job.stored.state.transparent ? "N" : "Y");
            Append(job, tag::GraphicObjectSequence, object);
        }
    }

    void Append(const Job& job, Tag sequence, const SmartPtr<CMessage>& object) {
        if (usePrivate_) {
            WritePrivateAttributes(job.label, job.stored, object, texts_);
        }
        const SmartPtr<CMessage> annotation = MakeItemFor(image_.View().message);
        annotation->AddString(tag::GraphicLayer, job.layer);
        annotation->SetSingleItemSequence(sequence, object);
        annotations_.push_back(annotation);
    }

    const DicomImage& image_;
    bool usePrivate_;
    std::vector<SmartPtr<CMessage>> annotations_;
    std::vector<PendingText> texts_;
};

}  // namespace

void WriteAnnotations(const DicomImage& image, CMessage& state, DicomDataSets& layers, bool usePrivate) {
    AnnotationWriter writer(image, usePrivate);
    int position = 0;
    for (const CDispPtr<DicomLabel>& label : image.Labels().Snapshot()) {
        const std::string layer = Format("LAYER%i", ++position);
        if (label->State().visible && writer.Write(*label, layer)) {
            layers.AddMessage(MakeGraphicLayerItem(layer, position, label->State().foreColour.value));
        }
    }
    writer.StoreIn(state);
}

}  // namespace halvane
