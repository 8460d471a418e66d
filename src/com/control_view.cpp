#include "com/control_view.h"

#include <algorithm>

#include "com/dispatch_exception.h"
#include "com/task_memory.h"
#include "platform/gdi.h"
#include "platform/scope_exit.h"

namespace halvane {

void ControlView::Paint(HDC given) {
    const Rect client = control_.DisplayRect();
    if (given) {
        const SavedDC saved(given);
        control_.OnDraw({.dc = given, .bounds = client, .invalid = client, .toOwnWindow = false});
        return;
    }
    const HWND window = control_.Window();
    PAINTSTRUCT paint;
    if (const HDC dc = BeginPaint(window, &paint)) {
        const ScopeExit end([&] { EndPaint(window, &paint); });
        control_.OnDraw({.dc = dc, .bounds = client, .invalid = Rect::Of(paint.rcPaint), .toOwnWindow = true});
    }
}

STDMETHODIMP ControlView::Draw(DWORD aspect, LONG /*index*/, void* /*aspectInformation*/, DVTARGETDEVICE* /*device*/,
                               HDC /*deviceContext*/, HDC dc, LPCRECTL bounds, LPCRECTL /*metafileBounds*/,
                               BOOL(STDMETHODCALLTYPE* /*goOn*/)(ULONG_PTR), ULONG_PTR /*goOnArgument*/) {
    if (aspect != DVASPECT_CONTENT) {
        return DV_E_DVASPECT;
    }
    if (!dc || !bounds) {
        return E_INVALIDARG;
    }
    const Rect area =
        Rect{Truncate(bounds->left), Truncate(bounds->top), Truncate(bounds->right), Truncate(bounds->bottom)}
            .Normalised();
    return Guarded([&] {
        const CDispPtr<Control> keepAlive(&control_);
        const SavedDC saved(dc);
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        lastBounds_ = area;
        control_.OnDraw({.dc = dc, .bounds = area, .invalid = area, .toOwnWindow = false});
    });
}

STDMETHODIMP ControlView::GetColorSet(DWORD aspect, LONG /*index*/, void* /*aspectInformation*/,
                                      DVTARGETDEVICE* /*device*/, HDC /*deviceContext*/, LOGPALETTE** colours) {
    if (!colours) {
        return E_POINTER;
    }
    *colours = nullptr;
    if (aspect != DVASPECT_CONTENT) {
        return DV_E_DVASPECT;
    }
    return Guarded([&] {
        constexpr WORD PaletteVersion = 0x300;
        const std::optional<std::vector<PALETTEENTRY>> entries = control_.OnGetColorSet();
        if (!entries) {
            return S_FALSE;
        }
        *colours = AllocateForCaller<LOGPALETTE>(sizeof(LOGPALETTE) + entries->size() * sizeof(PALETTEENTRY));
        (*colours)->palVersion = PaletteVersion;
        (*colours)->palNumEntries = static_cast<WORD>(entries->size());
        std::ranges::copy(*entries, &(*colours)->palPalEntry[0]);
        return S_OK;
    });
}

void ControlView::NotifyChange() {
    if (GetCurrentThreadId() != thread_ || !sink_) {
        return;
    }
    const CInterfacePtr<IAdviseSink> sink = sink_;
    if (adviseFlags_ & ADVF_ONLYONCE) {
        sink_ = nullptr;
    }
    sink->OnViewChange(DVASPECT_CONTENT, -1);
}

STDMETHODIMP ControlView::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    adviseAspects_ = aspects;
    adviseFlags_ = flags;
    sink_ = sink;
    if (flags & ADVF_PRIMEFIRST) {
        NotifyChange();
    }
    return S_OK;
}

STDMETHODIMP ControlView::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) {
        *aspects = adviseAspects_;
    }
    if (flags) {
        *flags = adviseFlags_;
    }
    return sink ? Deliver(sink, [&] { return sink_; }) : S_OK;
}

STDMETHODIMP ControlView::GetExtent(DWORD aspect, LONG /*index*/, DVTARGETDEVICE* /*device*/, SIZEL* extent) {
    if (!extent) {
        return E_POINTER;
    }
    *extent = extent_;
    return aspect == DVASPECT_CONTENT ? S_OK : DV_E_DVASPECT;
}

void ControlView::SetExtent(SIZEL extent) {
    if (extent.cx != extent_.cx || extent.cy != extent_.cy) {
        extent_ = extent;
        control_.SetModifiedFlag();
        control_.InvalidateControl();
    }
}

void ControlView::ExchangeExtent(PropertyExchange& exchange) {
    // A container may give the size first, and then properties that have none.
    const SIZEL given = extent_;
    exchange.Exchange("_ExtentX", extent_.cx, given.cx, PropertyExchange::Saving::Always);
    exchange.Exchange("_ExtentY", extent_.cy, given.cy, PropertyExchange::Saving::Always);
}

}  // namespace halvane
