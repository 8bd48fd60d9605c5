// The one way deskpanes reports a platform failure it caught: the exception shows itself with its
// own ReportError in an OK box (the fallback text only when it carries none), is freed once, and
// the operation gives its empty result. Operations that drop a failure silently use the silent
// form; operations that pass a failure on catch nothing.
#pragma once

#include "DeskpanesApi.h"

#include <afx.h>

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

// Runs `body`; a CException it throws is freed without a word and the result is T's empty value.
template <class T, class F> T DeskpanesSilent(F &&body) {
    try {
        return body();
    } catch (CException *caught) {
        caught->Delete();
    }
    return T();
}
