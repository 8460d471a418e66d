#pragma once

#include <string>
#include <vector>

#include "com/com_object.h"
#include "com/control_description.h"
#include "platform/handle.h"
#include "platform/variant.h"

namespace halvane {

/// A dialog whose fields edit the properties of one or more objects through IDispatch. A field in which the objects
/// differ is blank, and only the fields that the user has changed are applied.
class PropertyPage final : public ComObject<IPropertyPage> {
public:
    /// The description outlives the page.
    explicit PropertyPage(const PageDescription& description) : description_(description) {}

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT place, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* information) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT place) override;
    STDMETHODIMP IsPageDirty() override;
    /// A field that is refused, by the page or by an object, gets a message and the focus. When the page refuses one,
    /// none is applied.
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR /*folder*/) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG* message) override;

private:
    using Dialog = Owner<HWND, &DestroyWindow>;

    struct Entry {
        /// What the objects have, as the field shows it.
        std::wstring stored;
        /// What the field has; it outlasts the dialog, which a frame destroys when it turns to another page.
        std::wstring edited;
    };

    static INT_PTR CALLBACK Procedure(HWND dialog, UINT id, WPARAM wParam, LPARAM lParam);
    Dialog NewDialog(HWND parent) const;
    void OnCommand(int item);

    void ReadObjects();
    void FillFields();
    void ApplyFields();
    [[noreturn]] void Refuse(const PageField& field, const std::string& reason) const;
    void ReportStatus();

    const PageDescription& description_;
    std::vector<Entry> entries_{description_.fields.size()};
    CInterfacePtr<IPropertyPageSite> site_;
    std::vector<CInterfacePtr<IDispatch>> objects_;
    bool isFilling_ = false;
    Dialog dialog_;
};

}  // namespace halvane
