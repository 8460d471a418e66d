#include "image/labels/dicom_label.h"

#include <climits>
#include <cstdlib>
#include <optional>

#include "image/dicom_image.h"
#include "image/labels/dicom_labels.h"
#include "platform/safe_array.h"
#include "platform/window_dc.h"

namespace halvane {
namespace {

constexpr int PointsPerInch = 72;

int ScreenResolution() {
    const WindowDC screen;
    return screen.Get() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
}

CInterfacePtr<IFont> CreateDefaultFont() {
    const HGDIOBJ guiFont = GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW stock{};
    GetObjectW(guiFont ? guiFont : GetStockObject(SYSTEM_FONT), sizeof stock, &stock);
    FONTDESC description{
        .cbSizeofstruct = sizeof description,
        .lpstrName = stock.lfFaceName,
        .cySize = {.int64 = std::abs(stock.lfHeight) * FontUnitsPerPoint * PointsPerInch / ScreenResolution()},
        .sWeight = static_cast<SHORT>(stock.lfWeight),
        .sCharset = stock.lfCharSet,
        .fItalic = stock.lfItalic,
        .fUnderline = stock.lfUnderline,
        .fStrikethrough = stock.lfStrikeOut,
    };
    CInterfacePtr<IFont> font;
    Check(OleCreateFontIndirect(&description, IID_IFont, reinterpret_cast<void**>(font.Receive())));
    return font;
}

short ToShort(double value) {
    return static_cast<short>(std::clamp(Truncate(value), SHRT_MIN, SHRT_MAX));
}

CInterfacePtr<IFontDisp> GetFont(DicomLabel& label) {
    return Query<IFontDisp>(&label.Font(), IID_IFontDisp);
}

std::wstring GetFontName(DicomLabel& label) {
    Bstr name;
    Check(label.Font().get_Name(name.Receive()));
    return std::wstring(name.View());
}

void SetFontName(DicomLabel& label, const std::wstring& name) {
    Check(label.Font().put_Name(Bstr(name).Get()));
}

short GetFontSize(DicomLabel& label) {
    CY size{};
    Check(label.Font().get_Size(&size));
    return ToShort(static_cast<double>(size.int64) / FontUnitsPerPoint);
}

void SetFontSize(DicomLabel& label, short points) {
    Check(label.Font().put_Size({.int64 = points * FontUnitsPerPoint}));
}

void SetText(DicomLabel& label, const Variant& value) {
    std::optional<std::wstring> text = value.IsNull() ? std::wstring() : value.TryAs<std::wstring>();
    if (!text) {
        ThrowDicomError(Error::InvalidVariant);
    }
    label.State().text = std::move(*text);
}

Variant GetPoints(DicomLabel& label) {
    std::vector<short> values;
    for (const Point point : label.State().points) {
        values.insert(values.end(), {static_cast<short>(point.x), static_cast<short>(point.y)});
    }
    return MakeArray<short>(values);
}

/// A last x without its y stays level with the point before.
void SetPoints(DicomLabel& label, const Variant& value) {
    if (value.Type() != (VT_ARRAY | VT_I2) || SafeArray(value).Dimensions() != 1) {
        ThrowDicomError(Error::InvalidPointsArray);
    }
    const SafeArray array(value);
    const std::span<const short> values = array.Elements<short>();
    std::vector<Point> points;
    int y = 0;
    for (std::size_t i = 0; i < values.size(); i += 2) {
        y = i + 1 < values.size() ? values[i + 1] : y;
        points.push_back({values[i], y});
    }
    label.State().points = std::move(points);
}

void AddPoint(DicomLabel& label, long x, long y) {
    label.State().points.push_back({Truncate(x), Truncate(y)});
}

template <auto Pointer>
using FieldType = std::remove_reference_t<decltype(std::declval<Label&>().*Pointer)>;

template <auto Pointer>
FieldType<Pointer> GetField(DicomLabel& label) {
    return label.State().*Pointer;
}

template <auto Pointer, class Given = FieldType<Pointer>>
void SetField(DicomLabel& label, Given value) {
    label.State().*Pointer = value;
}

template <auto Pointer>
Member Stored(DISPID id, const char* name, const char* help) {
    return Property<&GetField<Pointer>, &SetField<Pointer>>(id, name, help);
}

template <float Label::*Pointer>
short GetWhole(DicomLabel& label) {
    return ToShort(label.State().*Pointer);
}

template <float Label::*Pointer>
Member Whole(DISPID id, const char* name, const char* help) {
    return Property<&GetWhole<Pointer>, &SetField<Pointer, short>>(id, name, help);
}

template <OleColour Label::*Pointer>
long GetColourNumber(DicomLabel& label) {
    return static_cast<long>((label.State().*Pointer).value);
}

template <OleColour Label::*Pointer>
void SetColourNumber(DicomLabel& label, long colour) {
    label.State().*Pointer = {static_cast<OLE_COLOR>(colour)};
}

template <OleColour Label::*Pointer>
Member ColourNumber(DISPID id, const char* name, const char* help) {
    return Property<&GetColourNumber<Pointer>, &SetColourNumber<Pointer>>(id, name, help);
}

std::vector<Member> ShapeMembers() {
    return {
        Stored<&Label::type>(5, "LabelType", "The kind of label"),
        Stored<&Label::imageTied>(10, "ImageTied", "Whether positions are in pixels of the label's image"),
        Stored<&Label::scaleWithCell>(222, "ScaleWithCell", "Whether untied positions are in thousandths of the cell"),
        Whole<&Label::top>(1, "Top", "The top edge, or where a line starts"),
        Whole<&Label::left>(2, "Left", "The left edge, or where a line starts"),
        Whole<&Label::height>(3, "Height", "The height, which may be negative"),
        Whole<&Label::width>(4, "Width", "The width, which may be negative"),
        Stored<&Label::top>(501, "TopFloat", "Top, with its fraction"),
        Stored<&Label::left>(502, "LeftFloat", "Left, with its fraction"),
        Stored<&Label::height>(503, "HeightFloat", "Height, with its fraction"),
        Stored<&Label::width>(504, "WidthFloat", "Width, with its fraction"),
        Stored<&Label::angle>(211, "Angle", "The rotation in degrees, clockwise"),
        Property<&GetPoints, &SetPoints>(200, "Points", "The points as an array of short integers: x, y, x, y, ..."),
        Method<&AddPoint>(18, "AddPoint", {"x", "y"}, "Appends a point"),
    };
}

std::vector<Member> TextMembers() {
    return {
        Property<&GetField<&Label::text>, &SetText>(6, "Text", "The text, or the edge that a special label marks"),
        Property<&GetFontName, &SetFontName>(7, "FontName", "The name of the font"),
        Property<&GetFontSize, &SetFontSize>(8, "FontSize", "The size of the font in points"),
        Get<&GetFont>(231, "Font", "The font, whose properties may be changed"),
        Stored<&Label::alignment>(9, "Alignment", "Where the text lies in its box"),
        Stored<&Label::margin>(225, "Margin", "The distance between the text and its box"),
        Stored<&Label::autoSize>(227, "AutoSize", "Whether the box is sized to the text"),
        Stored<&Label::showTextBox>(214, "ShowTextBox", "Whether the text's box is drawn"),
        Stored<&Label::scaleFontSize>(220, "ScaleFontSize", "Whether the text grows with the image"),
        Stored<&Label::rotateTextWithImage>(221, "RotateTextWithImage", "Whether the text turns with the image"),
        Stored<&Label::anchorX>(212, "AnchorX", "The horizontal position that the text points to"),
        Stored<&Label::anchorY>(213, "AnchorY", "The vertical position that the text points to"),
        Stored<&Label::anchorImageTied>(217, "AnchorImageTied", "Whether the anchor is in pixels of the image"),
        Stored<&Label::showAnchor>(218, "ShowAnchor", "Whether a line joins the text to its anchor"),
    };
}

std::vector<Member> StyleMembers() {
    return {
        Stored<&Label::visible>(17, "Visible", "Whether the label is drawn"),
        Stored<&Label::foreColour>(11, "ForeColour", "The colour of lines and text"),
        Stored<&Label::backColour>(12, "BackColour", "The colour of the background and the shadow"),
        ColourNumber<&Label::foreColour>(811, "ForeColourAsLong", "ForeColour as a number"),
        ColourNumber<&Label::backColour>(812, "BackColourAsLong", "BackColour as a number"),
        Stored<&Label::transparent>(13, "Transparent", "Whether the background shows through"),
        Stored<&Label::backStyle>(228, "BackStyle", "The hatch style of the fill; negative for none"),
        Whole<&Label::lineWidth>(15, "LineWidth", "The width of lines"),
        Stored<&Label::lineWidth>(515, "LineWidthFloat", "LineWidth, with its fraction"),
        Stored<&Label::lineStyle>(223, "LineStyle", "The pen style: 0 solid, 1 dashed, 2 dotted and so on"),
        Stored<&Label::xorMode>(16, "XOR", "Whether drawing the label a second time removes it"),
        Stored<&Label::outline>(401, "Outline", "A flag that is kept with the label"),
        Stored<&Label::shadow>(402, "Shadow", "The directions in which the label casts a shadow"),
        Stored<&Label::selectMode>(229, "SelectMode", "How the label is shown as selected"),
        Stored<&Label::selectColour>(226, "SelectColour", "The colour of the handles and the selection box"),
    };
}

}  // namespace

DicomLabel::DicomLabel() : font_(CreateDefaultFont()) {}

DicomLabel::~DicomLabel() = default;

CDispPtr<DicomLabel> DicomLabel::Clone() const {
    CDispPtr<DicomLabel> copy = Make<DicomLabel>();
    Check(font_->Clone(copy->font_.Receive()));
    copy->state_ = state_;
    copy->state_.textBox = {};
    copy->hostTag_ = hostTag_;
    copy->tagObject_ = tagObject_;
    return copy;
}

IFont& DicomLabel::Font() const {
    return *font_;
}

CDispPtr<DicomImage> DicomLabel::OwnerImage() const {
    return owner_ ? owner_->Image() : nullptr;
}

CDispPtr<DicomImage> DicomLabel::GetImage() const {
    CDispPtr<DicomImage> image = OwnerImage();
    if (!image || !state_.imageTied) {
        ThrowDicomError(Error::LabelNotTiedToImage);
    }
    return image;
}

const ClassDescription& DicomLabel::Class() {
    static const ClassDescription description{
        "DicomLabel", ClassNumber::DicomLabel, "A text, shape or measurement drawn over an image or a viewer",
        DispatchTable::Join({
            ShapeMembers(),
            TextMembers(),
            StyleMembers(),
            LabelMeasurementMembers(),
            {
                Field<&DicomLabel::hostTag_>(215, "Tag", "Any value of the host's own"),
                Field<&DicomLabel::tagObject_>(230, "TagObject", "Any object of the host's own"),
                ObjectTypeProperty(14),
                AddressProperty(),
            },
        })};
    return description;
}

}  // namespace halvane
