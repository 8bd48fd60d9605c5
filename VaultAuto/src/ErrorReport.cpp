// The error convention and the string-table helpers of VaultAuto.
#include "ErrorReport.h"

#include "lumarc/mfc/module_state.h"
#include "objbase.h"
#include "winuser.h"

#include <cstring>

namespace {

// Turns texts and exceptions into the thread's COM error object plus E_FAIL, and reads the texts
// from the string table. The three reporting functions that take a text, a list or an exception
// meet in ReportText, while a failed precondition clears the error object instead. The text
// helpers build on LoadResourceText.
constexpr UINT kTextBufferSize = 1024;

HRESULT ReportText(const CString &text, const CLSID &clsid, const IID &iid) {
    ICreateErrorInfo *create = nullptr;
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return E_FAIL;
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    // A class without a registered ProgID is still reported, just without a source. The ProgID
    // string is ours to free.
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
        create->SetSource(progId);
        CoTaskMemFree(progId);
    }
    create->SetDescription(const_cast<LPOLESTR>(static_cast<LPCWSTR>(text)));
    IErrorInfo *info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)))) {
        SetErrorInfo(0, info);
        // SetErrorInfo holds its own reference, so both of ours are released.
        info->Release();
    }
    create->Release();
    return E_FAIL;
}

// The library's own module handle: the string table is always read from VaultAuto itself,
// never from a localized library or the host's.
HINSTANCE OwnInstance() { return AfxGetStaticModuleState()->m_hCurrentInstanceHandle; }

} // namespace

HRESULT ReportExceptionError(CException *exception, const CLSID &clsid, const IID &iid) {
    WCHAR buffer[kTextBufferSize] = {};
    exception->GetErrorMessage(buffer, kTextBufferSize, nullptr);
    exception->Delete();
    return ReportText(CString(buffer), clsid, iid);
}

HRESULT ReportMessageListError(CStringArray &messages, const CLSID &clsid, const IID &iid) {
    CString text;
    // Texts "a" and "b" become "a", line feed, "b", line feed. An empty list still answers E_FAIL,
    // with an empty description.
    for (INT_PTR i = 0; i < messages.GetSize(); ++i) {
        text += messages[i];
        text += L"\n";
    }
    return ReportText(text, clsid, iid);
}

HRESULT ReportTextError(CString &text, const CLSID &clsid, const IID &iid) {
    return ReportText(text, clsid, iid);
}

HRESULT ReportPreconditionFailure() {
    SetErrorInfo(0, nullptr);
    return E_FAIL;
}

void LoadResourceText(CString &text, UINT id) {
    // The zeroed buffer makes a missing entry come out as an empty text.
    WCHAR buffer[kTextBufferSize] = {};
    text.Empty();
    LoadStringW(OwnInstance(), id, buffer, kTextBufferSize - 1);
    text = buffer;
}

// A missing entry gives an empty pattern, so the argument is lost as well.
void FormatResourceText(CString &text, UINT id, const CString &argument) {
    CString pattern;
    LoadResourceText(pattern, id);
    // Own texts hold "%s" only; the platform's Format reads a wide text for it.
    text.Format(pattern, static_cast<LPCWSTR>(argument));
}

void SetVariantText(VARIANT *target, const CString &text) {
    // Frees the old content first, so the target must already be an initialised VARIANT. The
    // caller then owns the new string.
    VariantClear(target);
    target->vt = VT_BSTR;
    target->bstrVal = SysAllocString(text);
}

CString ArgumentText(BSTR argument) {
    CString copy;
    // Copying stops at the first zero character, even if the BSTR is longer.
    copy.Format(L"%ls", argument);
    return copy;
}
