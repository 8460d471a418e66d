/*
 * Describes the viewer's property page as data, tying each dialog control to a property by its
 * name and a variant type.
 */
#include "viewer/viewer_page.h"

#include "resource.h"

namespace halvane {

// A field's name must be the name of a viewer property, and its type must suit it: VT_I2 for a
// short, VT_I4 for a long, VT_R4 for a float. BorderStyle alone carries a range, 0 to 1.
PageDescription ViewerPage() {
    return {
        .number = ClassNumber::ViewerPropPage,
        .progId = L"HalvaneVesk.DicomViewerPropPage.1",
        .typeName = IDS_VIEWER_PAGE,
        .title = IDS_VIEWER_PAGE_CAPTION,
        .dialog = IDD_VIEWER_PAGE,
        .fields =
            {
                {IDC_MULTI_ROWS, L"MultiRows", VT_I2},
                {IDC_MULTI_COLUMNS, L"MultiColumns", VT_I2},
                {IDC_AUTO_DISPLAY, L"AutoDisplay", VT_BOOL},
                {IDC_DEFAULT_STATUS, L"DefaultStatus", VT_I4},
                {IDC_DEFAULT_ADD, L"DefaultAdd", VT_BOOL},
                {IDC_ASYNC_RECEIVE, L"AsyncReceive", VT_BOOL},
                {IDC_BORDER_STYLE, L"BorderStyle", VT_I2, PageField::Range{0, 1}},
                {IDC_PIXEL_SIZE_Y, L"PixelSizeY", VT_R4},
                {IDC_PIXEL_SIZE_X, L"PixelSizeX", VT_R4},
                {IDC_USE_SCROLL_BARS, L"UseScrollBars", VT_BOOL},
                {IDC_USE_MOUSE_WHEEL, L"UseMouseWheel", VT_BOOL},
            },
        .alwaysDirty = true,
    };
}

}  // namespace halvane
