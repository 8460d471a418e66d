#pragma once

#include "com/control.h"

namespace halvane {

/// Has the control draw itself, into its window or into any context of the container's, and keeps its size.
class ControlView final : public InterfacePart<IViewObject2> {
public:
    explicit ControlView(Control& control) : InterfacePart(control), control_(control) {}

    /// Answers WM_PAINT, or with a context WM_PRINTCLIENT.
    void Paint(HDC given);
    const Rect& LastBounds() const { return lastBounds_; }
    /// Tells the container that its picture of the control is out of date.
    void NotifyChange();

    /// In hundredths of a millimetre.
    void SetExtent(SIZEL extent);
    void ExchangeExtent(PropertyExchange& exchange);

    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInformation, DVTARGETDEVICE* device, HDC deviceContext,
                      HDC dc, LPCRECTL bounds, LPCRECTL metafileBounds, BOOL(STDMETHODCALLTYPE* goOn)(ULONG_PTR),
                      ULONG_PTR goOnArgument) override;
    STDMETHODIMP GetColorSet(DWORD aspect, LONG index, void* aspectInformation, DVTARGETDEVICE* device,
                             HDC deviceContext, LOGPALETTE** colours) override;
    STDMETHODIMP Freeze(DWORD /*aspect*/, LONG /*index*/, void* /*aspectInformation*/, DWORD* /*key*/) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Unfreeze(DWORD /*key*/) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, SIZEL* extent) override;

private:
    /// 100 by 50 pixels at 96 to the inch.
    static constexpr SIZEL DefaultExtent{2646, 1323};

    Control& control_;
    const DWORD thread_ = GetCurrentThreadId();
    SIZEL extent_ = DefaultExtent;
    Rect lastBounds_;
    CInterfacePtr<IAdviseSink> sink_;
    DWORD adviseAspects_ = 0;
    DWORD adviseFlags_ = 0;
};

}  // namespace halvane
