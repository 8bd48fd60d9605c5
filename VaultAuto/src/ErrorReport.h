// The error convention every VaultAuto method follows: a failure becomes E_FAIL with the
// thread's error information naming the interface, the class's versioned ProgID and a text;
// and the string-table helpers that give the library's own texts.
#pragma once

#include "oleauto.h"

#include <afx.h>
#include <afxcoll.h>

// Reports the exception's text (cut to 1023 characters) and frees the exception.
HRESULT ReportExceptionError(CException *exception, const CLSID &clsid, const IID &iid);
// Reports the texts as one, each followed by a line feed.
HRESULT ReportMessageListError(CStringArray &messages, const CLSID &clsid, const IID &iid);
HRESULT ReportTextError(CString &text, const CLSID &clsid, const IID &iid);
// A failed precondition: E_FAIL, and no error information left on the thread, so a caller never
// reads an older failure's description as the reason for this one.
HRESULT ReportPreconditionFailure();

// An entry of VaultAuto's own string table ("" when it has none).
void LoadResourceText(CString &text, UINT id);
// An entry used as a printf-style pattern with one text argument.
void FormatResourceText(CString &text, UINT id, const CString &argument);
// An entry whose pattern takes several text arguments, in order.
template <typename... More>
void FormatResourceText(CString &text, UINT id, const CString &first, const CString &second,
                        const More &...more) {
    CString pattern;
    LoadResourceText(pattern, id);
    text.Format(pattern, static_cast<LPCWSTR>(first), static_cast<LPCWSTR>(second),
                static_cast<LPCWSTR>(CString(more))...);
}
// An entry with its arguments filled, as a new text.
template <typename... Arguments> CString ResourceText(UINT id, const Arguments &...arguments) {
    CString text;
    if constexpr (sizeof...(Arguments) == 0)
        LoadResourceText(text, id);
    else
        FormatResourceText(text, id, CString(arguments)...);
    return text;
}
void SetVariantText(VARIANT *target, const CString &text);

// A text argument of an automation method, copied through "%ls" as every method does.
CString ArgumentText(BSTR argument);
