#include "com/control_pages.h"

#include <algorithm>

#include "com/dispatch_exception.h"
#include "com/task_memory.h"
#include "platform/this_module.h"

namespace halvane {

std::vector<CLSID> ControlPages::ClassIds() const {
    const ControlDescription& kind = control_.ControlKind();
    std::vector<CLSID> ids;
    for (const PageDescription& page : kind.pages) {
        ids.push_back(page.ClassId());
    }
    ids.insert(ids.end(), kind.stockPages.begin(), kind.stockPages.end());
    return ids;
}

void ControlPages::Show(HWND owner) {
    const CInterfacePtr<IOleControlSite> site = site_.As<IOleControlSite>();
    if (site && SUCCEEDED(site->ShowPropertyFrame())) {
        return;
    }
    std::vector<CLSID> ids = ClassIds();
    IUnknown* object = &control_;
    const std::wstring title(SystemChoiceString(control_.ControlKind().userTypeName));
    Check(OleCreatePropertyFrame(owner, 0, 0, title.c_str(), 1, &object, ids.size(), ids.data(), site_.AmbientLocale(),
                                 0, nullptr));
}

STDMETHODIMP ControlPages::GetPages(CAUUID* pages) {
    if (!pages) {
        return E_POINTER;
    }
    *pages = {};
    return Guarded([&] {
        const std::vector<CLSID> ids = ClassIds();
        pages->pElems = AllocateForCaller<CLSID>(ids.size() * sizeof(CLSID));
        pages->cElems = ids.size();
        std::ranges::copy(ids, pages->pElems);
    });
}

}  // namespace halvane
