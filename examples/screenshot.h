/*
 * Copies a window's client area, child windows included, from the screen into a bitmap, which GDI+
 * then writes as a PNG. A failure to save is thrown after everything has been released.
 */
#pragma once

#include "automation.h"

#include <gdiplus.h>

namespace automation {

/// Writes what the screen shows inside a window to a PNG file.
inline void SaveScreenshot(HWND window, const wchar_t* fileName) {
    constexpr CLSID PngEncoder{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

    RECT inside{};
    GetClientRect(window, &inside);
    const HDC screen = GetDCEx(window, nullptr, DCX_CACHE);  // GetDC would leave the children out
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP copy = CreateCompatibleBitmap(screen, inside.right, inside.bottom);
    SelectObject(memory, copy);
    BitBlt(memory, 0, 0, inside.right, inside.bottom, screen, 0, 0, SRCCOPY);
    // GDI+ needs a bitmap that is not selected into a device context, so this one goes first.
    DeleteDC(memory);
    ReleaseDC(window, screen);

    const Gdiplus::GdiplusStartupInput options;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &options, nullptr);
    // The temporary Bitmap is destroyed within this statement, as it must be before
    // GdiplusShutdown.
    const Gdiplus::Status status = Gdiplus::Bitmap(copy, nullptr).Save(fileName, &PngEncoder, nullptr);
    Gdiplus::GdiplusShutdown(token);
    DeleteObject(copy);
    Check(status == Gdiplus::Ok ? S_OK : E_FAIL, L"Saving the screenshot");
}

}  // namespace automation
