/*
 * Shows a modal dialog with the module's version and a credit line. ShowAboutBox builds both
 * strings, passes their address as the dialog's creation parameter, and Procedure copies them into
 * the controls at WM_INITDIALOG.
 */
#include "viewer/about_box.h"

#include <string>

#include "frame/resource_string.h"
#include "frame/version.h"
#include "platform/format.h"
#include "platform/system_error.h"
#include "platform/this_module.h"
#include "resource.h"

namespace halvane {
namespace {

/// Made beforehand, since nothing may be thrown through the dialog's procedure.
struct Texts {
    std::string version;
    std::string credit;
};

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto& texts = *reinterpret_cast<const Texts*>(lParam);
        SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, texts.version.c_str());
        SetDlgItemTextA(dialog, IDC_ABOUT_CREDIT, texts.credit.c_str());
        return TRUE;
    }
    // Escape arrives as IDCANCEL, and both buttons end with the same result, since the caller
    // tells only -1 from the rest.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        return EndDialog(dialog, IDOK);
    }
    return FALSE;
}

}  // namespace

void ShowAboutBox(HWND parent) {
    const Texts texts{.version = Format("Version %s", ModuleVersion), .credit = LoadResString(IDS_ABOUT_CREDIT)};
    // A dialog's owner has to be a top-level window, and the parent may be a child.
    const HWND owner = parent ? GetAncestor(parent, GA_ROOT) : GetActiveWindow();
    if (DialogBoxParamW(ModuleHandle(), MAKEINTRESOURCEW(IDD_ABOUT), owner, &Procedure,
                        reinterpret_cast<LPARAM>(&texts)) == -1) {
        ThrowLastError();
    }
}

}  // namespace halvane
