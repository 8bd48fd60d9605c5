// What every class of the object model shares: the error convention (a failing member sets the
// thread's error information and returns E_FAIL, so late-bound callers see DISP_E_EXCEPTION
// with the platform's text), arrays of texts and objects in VARIANTs, making non-creatable
// objects, and finding our own object behind an IDispatch a caller hands back.
#pragma once

#include "ObjectModelIds.h"

#include "atlcom.h"

#include <afx.h>
#include <afxcoll.h>

#include <string>
#include <vector>

namespace lumarc::objectmodel {

inline constexpr wchar_t kSessionSource[] = L"LUMARC.SESSION";
inline constexpr wchar_t kWorkspaceSource[] = L"LUMARC.WORKSPACE";

// A member's own refusal (not logged on, an unknown name ...), reported like a platform failure.
struct Refusal {
    CString text;
};
[[noreturn]] void Refuse(const CString &text);

// Sets the error information (interface, source, text) and returns E_FAIL.
HRESULT ReportFailure(const CString &text, const IID &iid, const wchar_t *source);

// Runs a member's body; platform exceptions and refusals become the error convention.
template <class Body> HRESULT Guarded(const IID &iid, const wchar_t *source, Body &&body) {
    try {
        body();
        return S_OK;
    } catch (CException *exception) {
        wchar_t buffer[1024] = {};
        if (!exception->GetErrorMessage(buffer, 1024, nullptr))
            buffer[0] = 0;
        exception->Delete();
        return ReportFailure(buffer[0] ? CString(buffer) : CString(L"The operation failed."), iid,
                             source);
    } catch (const Refusal &refusal) {
        return ReportFailure(refusal.text, iid, source);
    }
}

inline CString Text(BSTR text) { return text ? CString(text) : CString(); }
inline BSTR NewText(const CString &text) { return SysAllocString(text); }

// 0-based arrays of VARIANTs, as automation clients iterate them.
VARIANT TextArray(const CStringArray &texts);
VARIANT TextArray(const std::vector<CString> &texts);
// Takes over the references.
VARIANT ObjectArray(std::vector<IDispatch *> &objects);

// A new object with one reference, for the caller to hand on; failures are refusals.
template <class T> CComObject<T> *NewObject() {
    CComObject<T> *object = nullptr;
    if (FAILED(CComObject<T>::CreateInstance(&object)) || !object)
        Refuse(L"Out of memory.");
    object->AddRef();
    return object;
}

// The object's dispatch interface, keeping the one reference NewObject gave.
template <class T, class I> IDispatch *Handed(CComObject<T> *object) {
    return static_cast<IDispatch *>(static_cast<I *>(object));
}

// Our implementation behind a caller's IDispatch, or null when it is not one of ours of that
// kind. Borrowed: the caller's reference keeps it alive.
template <class T, class I> T *NativeOf(IDispatch *object) {
    if (!object)
        return nullptr;
    I *typed = nullptr;
    if (FAILED(object->QueryInterface(lumarc::com::IidOf<I>::value,
                                      reinterpret_cast<void **>(&typed))) ||
        !typed)
        return nullptr;
    typed->Release();
    return static_cast<T *>(typed);
}

} // namespace lumarc::objectmodel
