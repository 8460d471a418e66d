#include "support/parent_dc.h"

#include <cwchar>
#include <iterator>

#include "support/host.h"

namespace halvane::test {
namespace {

bool IsViewerInWindow(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, std::size(name));
    return GetParent(window) && std::wcscmp(name, L"VIEWER") == 0;
}

HDC WINAPI ParentsDC(HWND window) {
    if (!IsViewerInWindow(window)) {
        return GetDC(window);
    }
    const HWND parent = GetParent(window);
    const HDC dc = GetDCEx(parent, nullptr, DCX_CACHE);
    POINT origin{};
    MapWindowPoints(window, parent, &origin, 1);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    return dc;
}

int WINAPI ReleaseParentsDC(HWND window, HDC dc) {
    return ReleaseDC(IsViewerInWindow(window) ? GetParent(window) : window, dc);
}

}  // namespace

ParentDCStandIn::ParentDCStandIn()
    : getDC_(BuiltModule(), "user32.dll", "GetDC", reinterpret_cast<void*>(&ParentsDC)),
      releaseDC_(BuiltModule(), "user32.dll", "ReleaseDC", reinterpret_cast<void*>(&ReleaseParentsDC)) {}

}  // namespace halvane::test
