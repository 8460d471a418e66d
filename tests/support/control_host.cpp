#include "support/control_host.h"

#include <fstream>

#include "platform/gdi.h"
#include "platform/query_interface.h"
#include "platform/scope_exit.h"
#include "support/folders.h"

namespace halvane::test {
namespace {

template <class Function>
Function* ContainerExport(const char* name) {
    static const HMODULE library = LoadLibraryW(L"atl.dll");
    const FARPROC address = GetProcAddress(library, name);
    if (!address) {
        ThrowLastError();
    }
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

BITMAPINFOHEADER TopDownHeader(Size size) {
    return {.biSize = sizeof(BITMAPINFOHEADER),
            .biWidth = size.width,
            .biHeight = -size.height,
            .biPlanes = 1,
            .biBitCount = 32};
}

/// Between a bitmap's order and a COLORREF's.
DWORD SwapRedAndBlue(DWORD colour) {
    return RGB(GetBValue(colour), GetGValue(colour), GetRValue(colour));
}

const std::function<void(HWND)>* dialogInspector = nullptr;

BOOL CALLBACK CloseIfDialog(HWND window, LPARAM /*unused*/) {
    const bool isDialog = GetClassWord(window, GCW_ATOM) == reinterpret_cast<ULONG_PTR>(WC_DIALOG);
    if (isDialog && IsWindowVisible(window) && dialogInspector) {
        (*std::exchange(dialogInspector, nullptr))(window);
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

void CALLBACK LookForDialog(HWND /*window*/, UINT /*message*/, UINT_PTR /*timer*/, DWORD /*time*/) {
    EnumThreadWindows(GetCurrentThreadId(), &CloseIfDialog, 0);
}

}  // namespace

void Pixels::Save(const std::filesystem::path& path) const {
    const BITMAPINFOHEADER header = TopDownHeader(size);
    constexpr DWORD Start = sizeof(BITMAPFILEHEADER) + sizeof header;
    const BITMAPFILEHEADER fileHeader{.bfType = MAKEWORD('B', 'M'),
                                      .bfSize = static_cast<DWORD>(Start + colours.size() * sizeof(COLORREF)),
                                      .bfOffBits = Start};
    std::ofstream file(path, std::ios::binary);
    const auto write = [&](const auto& value) { file.write(reinterpret_cast<const char*>(&value), sizeof value); };
    write(fileHeader);
    write(header);
    for (const COLORREF colour : colours) {
        write(SwapRedAndBlue(colour));
    }
}

void Pixels::KeepToLookAt(const char* name) const {
    if (const std::optional<std::filesystem::path> path = PictureToLookAt(name)) {
        Save(*path);
    }
}

Pixels PixelsOf(Size size, const std::function<void(HDC)>& draw) {
    const BITMAPINFO information{TopDownHeader(size)};
    void* bits = nullptr;
    const GdiBitmap bitmap(CreateDIBSection(nullptr, &information, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) {
        ThrowLastError();
    }
    const MemoryDC dc(CreateCompatibleDC(nullptr));
    const SelectedObject selected(dc.get(), bitmap.get());
    draw(dc.get());
    GdiFlush();
    Pixels pixels{size, std::vector<COLORREF>(static_cast<std::size_t>(size.width) * size.height)};
    std::transform(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + pixels.colours.size(), pixels.colours.begin(),
                   &SwapRedAndBlue);
    return pixels;
}

OwnedWindow TopWindow(Size size, const wchar_t* windowClass) {
    OwnedWindow window(CreateWindowExW(WS_EX_TOPMOST, windowClass, L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                       size.width, size.height, nullptr, nullptr, nullptr, nullptr));
    if (!window) {
        ThrowLastError();
    }
    return window;
}

void PumpMessages() {
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

Pixels CaptureWindow(HWND window) {
    PumpMessages();
    RECT client{};
    GetClientRect(window, &client);
    // Without DCX_USESTYLE, so that the children are not left out.
    const HDC screen = GetDCEx(window, nullptr, DCX_CACHE);
    const ScopeExit release([&] { ReleaseDC(window, screen); });
    return PixelsOf(Rect::Of(client).Extent(),
                    [&](HDC dc) { BitBlt(dc, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY); });
}

Pixels DrawControl(const Variant& control, Size bitmap, const Rect& bounds) {
    const RECTL area{bounds.left, bounds.top, bounds.right, bounds.bottom};
    return PixelsOf(bitmap, [&](HDC dc) {
        Check(Query<IViewObject>(control.Object())
                  ->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &area, nullptr, nullptr, 0));
    });
}

void WithModalDialog(const std::function<void()>& action, const std::function<void(HWND)>& inspect) {
    const ScopedValue inspecting(dialogInspector, &inspect);
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &LookForDialog);
    const ScopeExit stop([&] { KillTimer(nullptr, timer); });
    action();
    if (dialogInspector) {
        throw std::logic_error("No dialog was shown");
    }
}

CInterfacePtr<IStream> SaveToStream(const Variant& control) {
    CInterfacePtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Receive()));
    Check(Query<IPersistStreamInit>(control.Object())->Save(stream.Get(), TRUE));
    Check(stream->Seek({}, STREAM_SEEK_SET, nullptr));
    return stream;
}

ControlHost::ControlHost(Value hosted, Size size, IStream* stored) : control(std::move(hosted)) {
    ContainerExport<BOOL WINAPI()>("AtlAxWinInit")();
    container_ = TopWindow(size, L"AtlAxWin");
    const auto persistence = Query<IPersistStreamInit>(control.Object());
    Check(stored ? persistence->Load(stored) : persistence->InitNew());
    const auto attach = ContainerExport<HRESULT WINAPI(IUnknown*, HWND, IUnknown**)>("AtlAxAttachControl");
    CInterfacePtr<IUnknown> site;
    Check(attach(control.Object(), Container(), site.Receive()));
    PumpMessages();
}

HWND ControlHost::Window() const {
    HWND window = nullptr;
    Check(Query<IOleWindow>(control.Object())->GetWindow(&window));
    return window;
}

void ControlHost::Resize(Size size) const {
    SetWindowPos(Container(), nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
}

LRESULT ControlHost::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(Window(), message, wParam, lParam);
}

LRESULT ControlHost::SendMouse(UINT message, Point at, WPARAM held) const {
    return Send(message, held, MAKELPARAM(at.x, at.y));
}

}  // namespace halvane::test
