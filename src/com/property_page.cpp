/*
 * Runs a property page between its frame and the objects it edits. SetObjects reads the text that
 * the objects have in common into entries_, Activate creates the dialog and fills it from there,
 * and the dialog procedure copies the user's changes back into the entries. A field counts as
 * changed while its edited text differs from the stored one. Apply parses the changed fields, sets
 * them in each object through IDispatch and reads all fields anew. Since the entries don't depend
 * on the dialog, edits survive Deactivate and a later Activate.
 */
#include "com/property_page.h"

#include <algorithm>
#include <limits>

#include "com/dispatch_call.h"
#include "com/dispatch_exception.h"
#include "com/task_memory.h"
#include "platform/format.h"
#include "platform/query_interface.h"
#include "platform/scope_exit.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

// A check box's state as text.
constexpr const wchar_t* Checked = L"1";
constexpr const wchar_t* Unchecked = L"0";

DISPID IdOf(IDispatch& object, const PageField& field) {
    // GetIDsOfNames takes names that aren't const, hence the copy. Its result is not looked at: on
    // failure the id tells, being DISPID_UNKNOWN from the start.
    std::wstring name = field.property;
    wchar_t* names = name.data();
    DISPID id = DISPID_UNKNOWN;
    object.GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// Blank if the property can't be read or has no form as text. A check box's text is normalised to
// one of the two constants, so that it compares equal to what FieldText gives.
std::wstring PropertyText(IDispatch& object, const PageField& field) {
    const std::optional<Variant> value = TryInvoke(object, IdOf(object, field), DISPATCH_PROPERTYGET);
    if (!value) {
        return {};
    }
    if (field.type == VT_BOOL) {
        return value->TryAs<bool>().value_or(false) ? Checked : Unchecked;
    }
    return value->TryAs<std::wstring>().value_or(std::wstring());
}

std::wstring CommonText(const std::vector<CInterfacePtr<IDispatch>>& objects, const PageField& field) {
    const std::wstring first = objects.empty() ? std::wstring() : PropertyText(*objects.front(), field);
    const auto agrees = [&](const auto& object) { return PropertyText(*object, field) == first; };
    // Values of 5, 5 and 7 give a blank, as does an empty list. A blank can therefore also mean
    // that all the objects have an empty text.
    return std::ranges::all_of(objects, agrees) ? first : std::wstring();
}

std::wstring FieldText(HWND dialog, const PageField& field) {
    if (field.type == VT_BOOL) {
        // A box over objects that differ starts with a blank entry and is shown unchecked.
        // Clicking it twice leaves "0", which still differs from the blank, so Apply then sets the
        // property to false everywhere.
        return IsDlgButtonChecked(dialog, field.item) == BST_CHECKED ? Checked : Unchecked;
    }
    // The extra unit is for the terminator, which the returned count leaves out: "12" needs a
    // buffer of 3 and is cut back to 2.
    std::wstring text(GetWindowTextLengthW(GetDlgItem(dialog, field.item)) + 1, L'\0');
    text.resize(GetDlgItemTextW(dialog, field.item, text.data(), static_cast<int>(text.size())));
    return text;
}

/// No value for a text that the field doesn't take.
std::optional<Variant> Parse(const PageField& field, const std::wstring& text) {
    const Variant typed(text);
    Variant value;
    if (FAILED(typed.ConvertTo(field.type, value))) {
        return std::nullopt;
    }
    const bool isInteger = field.type == VT_I2 || field.type == VT_I4;
    const auto number = typed.As<double>();
    // Comparing with the number as typed catches a conversion that rounds: 2.5 turned into 2 is
    // refused. Both ends of the range are allowed.
    if ((isInteger && number != value.As<double>()) ||
        (field.range && (number < field.range->lowest || number > field.range->highest))) {
        return std::nullopt;
    }
    return value;
}

std::string Expectation(const PageField& field) {
    using Short = std::numeric_limits<short>;
    if (!field.range && field.type != VT_I2) {
        return field.type == VT_I4 ? "Please enter an integer." : "Please enter a number.";
    }
    // A VT_I2 field without a range of its own is described by the limits of a short, -32768 to
    // 32767.
    const PageField::Range range = field.range.value_or(PageField::Range{Short::min(), Short::max()});
    return Format("Please enter an integer between %i and %i.", range.lowest, range.highest);
}

}  // namespace

PropertyPage::Dialog PropertyPage::NewDialog(HWND parent) const {
    Dialog dialog(CreateDialogParamW(ModuleHandle(), MAKEINTRESOURCEW(description_.dialog), parent, &Procedure, 0));
    if (!dialog) {
        throw SystemError(E_FAIL);
    }
    return dialog;
}

INT_PTR CALLBACK PropertyPage::Procedure(HWND dialog, UINT id, WPARAM wParam, LPARAM /*lParam*/) {
    // Null until Activate stores the page, so messages sent during creation are ignored, as are
    // those of the dialog that GetPageInfo only measures.
    auto* page = reinterpret_cast<PropertyPage*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (page && id == WM_COMMAND && (HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == BN_CLICKED)) {
        Guarded([&] { page->OnCommand(LOWORD(wParam)); });
    } else if (page && id == WM_NCDESTROY && page->dialog_.get() == dialog) {
        // If the handle were kept, Activate would refuse to create another dialog, and the owner
        // would later destroy a window that no longer exists.
        static_cast<void>(page->dialog_.release());  // it has gone with its parent
    }
    return FALSE;
}

void PropertyPage::OnCommand(int item) {
    const auto field = std::ranges::find(description_.fields, item, &PageField::item);
    // Setting a field's text sends EN_CHANGE at once, which would otherwise be taken for the
    // user's typing.
    if (!isFilling_ && field != description_.fields.end()) {
        // Entries and fields run in parallel, so one index serves both.
        entries_[field - description_.fields.begin()].edited = FieldText(dialog_.get(), *field);
        ReportStatus();
    }
}

void PropertyPage::ReportStatus() {
    // The local pointer holds the site through the call, even if SetPageSite replaces site_
    // meanwhile.
    if (const CInterfacePtr<IPropertyPageSite> site = site_) {
        site->OnStatusChange(IsPageDirty() == S_OK ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
    }
}

void PropertyPage::ReadObjects() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Both texts become the same, which drops edits that haven't been applied.
        entries_[i].edited = entries_[i].stored = CommonText(objects_, description_.fields[i]);
    }
    FillFields();
}

void PropertyPage::FillFields() {
    if (!dialog_) {
        return;
    }
    const ScopedValue filling(isFilling_, true);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PageField& field = description_.fields[i];
        if (field.type == VT_BOOL) {
            CheckDlgButton(dialog_.get(), field.item, entries_[i].edited == Checked ? BST_CHECKED : BST_UNCHECKED);
        } else {
            SetDlgItemTextW(dialog_.get(), field.item, entries_[i].edited.c_str());
        }
    }
    ReportStatus();
}

// Parses every changed field before it sets the first, so a text that the page refuses leaves the
// objects untouched. A refusal by an object comes later, and what was set before it stays set.
void PropertyPage::ApplyFields() {
    std::vector<std::pair<const PageField*, Variant>> changes;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const PageField& field = description_.fields[i];
        if (entries_[i].edited != entries_[i].stored) {
            const std::optional<Variant> value = Parse(field, entries_[i].edited);
            if (!value) {
                Refuse(field, Expectation(field));
            }
            changes.emplace_back(&field, *value);
        }
    }
    const std::vector<CInterfacePtr<IDispatch>> objects = objects_;  // a change may make the frame set others
    for (const auto& [field, value] : changes) {
        try {
            for (const CInterfacePtr<IDispatch>& object : objects) {
                InvokeOrThrow(*object, IdOf(*object, *field), DISPATCH_PROPERTYPUT, {&value, 1});
            }
        } catch (const std::runtime_error& error) {
            Refuse(*field, error.what());
        }
    }
}

void PropertyPage::Refuse(const PageField& field, const std::string& reason) const {
    MessageBoxW(dialog_.get(), Widen(reason).c_str(), field.property, MB_OK | MB_ICONEXCLAMATION);
    // Looked at only after the message box, which runs a message loop of its own in which the
    // dialog can go away.
    if (dialog_) {
        SetFocus(GetDlgItem(dialog_.get(), field.item));
        SendDlgItemMessageW(dialog_.get(), field.item, EM_SETSEL, 0, -1);
    }
    // Takes Apply past ReadObjects, so the refused text stays in its entry for the user to
    // correct.
    throw SystemError(E_FAIL);
}

STDMETHODIMP PropertyPage::SetPageSite(IPropertyPageSite* site) {
    site_ = site;
    return S_OK;
}

STDMETHODIMP PropertyPage::Activate(HWND parent, LPCRECT place, BOOL /*modal*/) {
    if (!place) {
        return E_POINTER;
    }
    if (dialog_) {
        return E_UNEXPECTED;
    }
    return Guarded([&] {
        dialog_ = NewDialog(parent);
        const HWND dialog = dialog_.get();
        // The procedure finds the page through this pointer; without it no edit would reach the
        // entries.
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
        // The Tab key then passes between the page and its frame.
        SetWindowLongW(dialog, GWL_EXSTYLE, GetWindowLongW(dialog, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
        FillFields();
        return Move(place);
    });
}

STDMETHODIMP PropertyPage::Deactivate() {
    dialog_.reset();
    return S_OK;
}

STDMETHODIMP PropertyPage::GetPageInfo(PROPPAGEINFO* information) {
    if (!information) {
        return E_POINTER;
    }
    *information = {.cb = sizeof(PROPPAGEINFO)};
    return Guarded([&] {
        RECT size{};
        // A frame can ask for the size before it activates the page, so a temporary dialog is
        // measured and destroyed at the end of this statement. A client area starts at 0, 0, which
        // makes right and bottom its width and height.
        GetClientRect(NewDialog(HWND_MESSAGE).get(), &size);
        information->size = {size.right, size.bottom};
        information->pszTitle = CopyForCaller(SystemChoiceString(description_.title));
    });
}

STDMETHODIMP PropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count > 0 && !objects) {
        return E_POINTER;
    }
    return Guarded([&] {
        // Collected apart, so that an object without IDispatch leaves the page with its former
        // objects. A count of 0 is accepted and blanks the fields.
        std::vector<CInterfacePtr<IDispatch>> found;
        for (IUnknown* object : std::span(objects, count)) {
            if (!found.emplace_back(Query<IDispatch>(object))) {
                return E_NOINTERFACE;
            }
        }
        objects_ = std::move(found);
        ReadObjects();
        return S_OK;
    });
}

STDMETHODIMP PropertyPage::Show(UINT command) {
    if (!dialog_) {
        return E_UNEXPECTED;
    }
    ShowWindow(dialog_.get(), static_cast<int>(command));
    return S_OK;
}

STDMETHODIMP PropertyPage::Move(LPCRECT place) {
    if (!place || !dialog_) {
        return place ? E_UNEXPECTED : E_POINTER;
    }
    MoveWindow(dialog_.get(), place->left, place->top, place->right - place->left, place->bottom - place->top, TRUE);
    return S_OK;
}

STDMETHODIMP PropertyPage::IsPageDirty() {
    const bool isEdited =
        std::ranges::any_of(entries_, [](const Entry& entry) { return entry.edited != entry.stored; });
    return isEdited || description_.alwaysDirty ? S_OK : S_FALSE;
}

STDMETHODIMP PropertyPage::Apply() {
    return Guarded([&] {
        // Setting a property runs the objects' code, which may lead the frame to release the page
        // before ReadObjects is reached.
        const SmartPtr<PropertyPage> keepAlive(this);
        ApplyFields();
        ReadObjects();  // an object may have stored something other than what was typed
    });
}

STDMETHODIMP PropertyPage::TranslateAccelerator(MSG* message) {
    if (!message) {
        return E_POINTER;
    }
    if (!dialog_ || !IsChild(dialog_.get(), message->hwnd)) {
        return S_FALSE;
    }
    // Enter and Escape are for the frame's buttons.
    const bool isForFrame =
        message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE);
    if (isForFrame) {
        return site_ && site_->TranslateAccelerator(message) == S_OK ? S_OK : S_FALSE;
    }
    // IsDialogMessageW also dispatches what it handles, so S_OK tells the frame to do nothing more
    // with the message.
    return IsDialogMessageW(dialog_.get(), message) ? S_OK : S_FALSE;
}

}  // namespace halvane
