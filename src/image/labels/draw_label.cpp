#include "image/labels/draw_label.h"

#include <array>

#include "frame/log.h"
#include "frame/settings.h"
#include "image/dicom_image.h"
#include "image/labels/label_pass.h"

namespace halvane {
namespace {

/// In the order of ShadowType's bits.
constexpr std::array<Point, 8> ShadowOffsets{{{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};

constexpr short NoBackStyle = -1;
constexpr int MaxPenWidth = 1024;

int PenWidth(const Label& label, const LabelSpace& space) {
    const float scale = GetRegFlag("ScaleLineWidth", true) ? space.Scale() : 1;
    return std::clamp(Truncate(label.lineWidth * scale + 0.5), 0, MaxPenWidth);
}

/// Null for no filling.
GdiBrush MakeBrush(const Label& label) {
    if (label.type == LabelType::Bitmap || label.type == LabelType::Arrow) {
        return GdiBrush(CreateSolidBrush(label.foreColour.value));
    }
    if (label.transparent && label.backStyle == NoBackStyle) {
        return nullptr;
    }
    return GdiBrush(label.backStyle < 0 ? CreateSolidBrush(label.backColour.value)
                                        : CreateHatchBrush(label.backStyle, label.foreColour.value));
}

/// Text without a width or height runs to the edge of its image or cell.
Rect ScreenRect(const Label& label, const LabelSpace& space) {
    const float right = label.IsTextType() && label.width == 0 ? space.Extent().width : label.left + label.width;
    const float bottom = label.IsTextType() && label.height == 0 ? space.Extent().height : label.top + label.height;
    const Rect rect = Spanning(space.ToScreen(label.left, label.top), space.ToScreen(right, bottom));
    return HasDirection(label.type) ? rect : rect.Normalised();
}

void Rotate(LabelPass& pass) {
    const Label& label = pass.label;
    const DisplayTurn& turn = pass.space.Turn();
    const Point centre = CentreOf(pass.rect);
    if (label.type == LabelType::Ellipse || label.type == LabelType::Rectangle) {
        // A region is measured as turned among the image's pixels, which need not be square on the screen.
        pass.rotation = Rotation(turn.Mirror(label.angle), centre, label.imageTied ? pass.space.Zoom() : AxisZoom{});
    } else if (label.IsTextType() && label.rotateTextWithImage) {
        pass.rotation = Rotation(turn.Mirror(label.angle + 90.0 * turn.quarters), centre);
        if (turn.quarters % 2 != 0) {
            const Rotation back(-90, centre);
            pass.rect = Spanning(back.Apply(pass.rect.TopLeft()), back.Apply(BottomRightOf(pass.rect))).Normalised();
        }
    }
}

void DrawPass(LabelPass pass) {
    const Label& label = pass.label;
    Rotate(pass);

    const GdiPen pen(CreatePen(label.lineStyle, pass.penWidth, pass.colour));
    const GdiBrush brush = MakeBrush(label);
    const SavedDC saved(pass.dc);
    SelectObject(pass.dc, pen.get());
    SelectObject(pass.dc, brush ? brush.get() : GetStockObject(NULL_BRUSH));
    SetBkColor(pass.dc, label.backColour.value);
    SetBkMode(pass.dc, label.transparent ? TRANSPARENT : OPAQUE);
    SetROP2(pass.dc, label.xorMode ? R2_XORPEN : R2_COPYPEN);

    if (label.IsTextType()) {
        pass.rect = DrawLabelText(pass);
    } else {
        DrawLabelShape(pass);
    }
    if (label.selectMode != SelectMode::None) {
        DrawLabelSelection(pass);
    }
}

}  // namespace

void DrawLabel(DicomLabel& object, CSurface& surface, const CellGeometry& geometry, const DicomImage* image) {
    const Label& label = object.State();
    if (!label.visible) {
        return;
    }
    const std::optional<ImageView> view = image ? std::optional(image->View()) : std::nullopt;
    const LabelSpace space(label.imageTied, label.scaleWithCell, geometry, view ? &*view : nullptr);
    const LabelSpace anchorSpace(label.anchorImageTied, label.scaleWithCell, geometry, view ? &*view : nullptr);
    const auto draw = [&](Point offset, OleColour colour) {
        DrawPass({.object = object,
                  .label = label,
                  .dc = surface.GetDC(),
                  .geometry = geometry,
                  .image = image,
                  .space = space,
                  .anchorSpace = anchorSpace,
                  .offset = offset,
                  .colour = colour.value,
                  .penWidth = PenWidth(label, space),
                  .rect = ScreenRect(label, space).Moved(offset),
                  .rotation = {}});
    };

    const int shadows = std::max(0, static_cast<int>(label.shadow));
    for (std::size_t bit = 0; bit < ShadowOffsets.size(); ++bit) {
        if ((shadows >> bit & 1) != 0) {
            draw(ShadowOffsets[bit], label.backColour);
        }
    }
    draw({}, label.foreColour);
}

void DrawLabels(const DicomLabels& labels, CSurface& surface, const CellGeometry& geometry, const DicomImage* image) {
    for (const CDispPtr<DicomLabel>& label : labels.Snapshot()) {
        if (image) {
            LogPrintf(NoAssociation, LogLevel::Labels, "label to be drawn=%x",
                      reinterpret_cast<std::uintptr_t>(&*label));
        }
        try {
            DrawLabel(*label, surface, geometry, image);
        } catch (const std::exception&) {
            // One bad label must hide neither the image nor the other labels.
        }
    }
}

}  // namespace halvane
