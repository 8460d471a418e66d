/*
 * Carries a failure to automation clients by two routes: an EXCEPINFO that Invoke hands back, or
 * the thread's error object together with its last error. Both take the description from what()
 * and use the same source name.
 */
#include "com/dispatch_exception.h"

#include "platform/bstr.h"
#include "platform/query_interface.h"
#include "platform/text.h"

namespace halvane {
namespace {

constexpr wchar_t Source[] = L"Halvane";

/// Null when memory has run out: the code still reaches the client.
Bstr TextOrNull(const char* text) noexcept {
    try {
        return Bstr(Widen(text));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

HRESULT DispatchException::Result() const {
    constexpr unsigned FirstInterfaceCode = 0x200;
    // Code 7 becomes 0x80040207: the error bit, facility 4 and 0x200 + 7.
    return code_ == 0 ? result_ : MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, FirstInterfaceCode + code_);
}

void DispatchException::Fill(EXCEPINFO& information) const noexcept {
    // Strings already in the structure are overwritten, not freed. The ones stored below become
    // the caller's to free.
    information = {};
    // Each constructor sets only one of code and result, so the other goes out as 0.
    information.wCode = code_;
    information.scode = result_;
    information.dwHelpContext = helpContext_;
    information.bstrSource = SysAllocString(Source);
    information.bstrDescription = TextOrNull(what()).Detach();
}

void DispatchException::SetThreadErrorInfo() const noexcept {
    CInterfacePtr<ICreateErrorInfo> information;
    if (SUCCEEDED(CreateErrorInfo(information.Receive()))) {
        information->SetSource(const_cast<wchar_t*>(Source));
        information->SetDescription(TextOrNull(what()).Get());
        information->SetHelpContext(helpContext_);
        SetErrorInfo(0, Query<IErrorInfo>(information.Get()).Get());
    }
    SetLastError(Result());
}

}  // namespace halvane
