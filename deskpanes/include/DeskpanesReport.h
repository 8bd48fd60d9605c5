// The one way deskpanes reports a platform failure it caught: the exception shows itself with its
// own ReportError in an OK box (the fallback text only when it carries none), is freed once, and
// the operation gives its empty result. Operations that drop a failure silently use the silent
// form; operations that pass a failure on catch nothing.
#pragma once

#include "DeskpanesApi.h"

#include <afxwin.h>

namespace deskpanes {

// Shows the exception (MB_OK, fallback string id or 0) and frees it.
DESKPANES_API void ReportCaught(CException *caught, UINT fallback = 0);

} // namespace deskpanes

// Runs `body`; a CException it throws is reported and the result is T's empty value (null, 0,
// FALSE, an empty text).
template <class T, class F> T DeskpanesReported(F &&body, UINT fallback = 0) {
    try {
        return body();
    } catch (CException *caught) {
        deskpanes::ReportCaught(caught, fallback);
    }
    return T();
}

// Reads a stored object with `read`: a first failure may be passing (a busy store), so it is
// freed and the read tried once more; a second failure is freed too and the person is shown
// `invalidMessage` (a string id) with a stop icon. T's empty value when both fail.
template <class T, class F> T DeskpanesReadTwice(F &&read, UINT invalidMessage) {
    try {
        return read();
    } catch (CException *first) {
        first->Delete();
    }
    try {
        return read();
    } catch (CException *second) {
        second->Delete();
        AfxMessageBox(invalidMessage, MB_OK | MB_ICONSTOP);
    }
    return T();
}

// Runs `body`; a CException it throws is freed without a word and the result is T's empty value.
template <class T, class F> T DeskpanesSilent(F &&body) {
    try {
        return body();
    } catch (CException *caught) {
        caught->Delete();
    }
    return T();
}
