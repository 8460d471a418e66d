/*
 * Shows ActiveX controls as horizontal bands of one top-level window. Add creates a child window
 * that hosts the control, records its band and returns the control's automation object; LayOut
 * places the bands then and again whenever Procedure sees a new size. A request to close merely
 * posts WM_QUIT, which ends RunMessageLoop, and the window itself goes in Form's destructor.
 * Objects got from Add should therefore be declared after the form, so that they are released
 * before it.
 */
#pragma once

// A window that holds ActiveX controls, for the examples. The container is the system's own, AtlAxWin.
//
//     Form form(L"Title", {800, 600});
//     const Value viewer = form.Add(L"HalvaneVesk.DicomViewerVesk.1", 0, 100);
//     RunMessageLoop();

#include "automation.h"

#include <wrl/client.h>

namespace automation {

class Form {
public:
    Form(const wchar_t* title, SIZE inside) {
        const WNDCLASSW windowClass{
            .lpfnWndProc = &Procedure, .hCursor = LoadCursorW(nullptr, IDC_ARROW), .lpszClassName = L"Form"};
        RegisterClassW(&windowClass);
        // CreateWindowW takes the outer size. The adjusted rectangle can begin at negative
        // coordinates, so the size is the difference between its edges.
        RECT outside{0, 0, inside.cx, inside.cy};
        AdjustWindowRect(&outside, WS_OVERLAPPEDWINDOW, FALSE);
        window_ = CreateWindowW(windowClass.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                CW_USEDEFAULT, CW_USEDEFAULT, outside.right - outside.left,
                                outside.bottom - outside.top, nullptr, nullptr, nullptr, nullptr);
        Check(window_ ? S_OK : E_FAIL, L"Opening a window");
        // Until this is set, Procedure leaves messages to the default handling. The window keeps
        // this very address, so a form can be neither copied nor moved.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Form() { DestroyWindow(window_); }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    /// The control is as wide as the form. Its edges are in per cent of the form's height.
    Value Add(const std::wstring& progId, int top, int bottom) {
        // Registers the AtlAxWin class, so it has to come before CreateWindowW. There the window's
        // text names the control to create.
        Container<BOOL WINAPI()>("AtlAxWinInit")();
        const HWND container = CreateWindowW(L"AtlAxWin", progId.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                             1, 1, window_, nullptr, nullptr, nullptr);
        bands_.push_back({container, top, bottom});
        LayOut();

        Microsoft::WRL::ComPtr<IUnknown> control;
        Container<HRESULT WINAPI(HWND, IUnknown**)>("AtlAxGetControl")(container, control.GetAddressOf());
        IDispatch* object = nullptr;
        // No control here means that the container could not create it. QueryInterface adds the
        // reference that the returned Value takes over.
        Check(control ? control->QueryInterface(&object) : E_FAIL, L"Creating " + progId);
        return Value(object);
    }

    HWND Window() const { return window_; }

private:
    struct Band {
        HWND container;
        int top;
        int bottom;
    };

    // `Function` has to match the exported function's signature and calling convention, since the
    // cast cannot check them.
    template <class Function>
    static Function* Container(const char* name) {
        static const HMODULE library = LoadLibraryW(L"atl.dll");
        void* function = reinterpret_cast<void*>(GetProcAddress(library, name));
        Check(function ? S_OK : E_FAIL, L"Loading atl.dll");
        return reinterpret_cast<Function*>(function);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const auto* form = reinterpret_cast<const Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (form && message == WM_SIZE) {
            form->LayOut();
        } else if (message == WM_CLOSE) {
            PostQuitMessage(0);  // the window stays until the example has let go of its controls
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void LayOut() const {
        RECT inside{};
        GetClientRect(window_, &inside);
        for (const Band& band : bands_) {
            // Neighbours compute their common edge alike, so rounding leaves no gap: at a height
            // of 333, the edge at 80 per cent is 266 for the band above and the one below, which
            // gets the other 67.
            const int top = inside.bottom * band.top / 100;
            MoveWindow(band.container, 0, top, inside.right, inside.bottom * band.bottom / 100 - top, TRUE);
        }
    }

    HWND window_ = nullptr;
    std::vector<Band> bands_;
};

/// Until a form is closed, or something else posts WM_QUIT.
inline void RunMessageLoop() {
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace automation
