// String resources through the module-state resource chain: the current state's resource
// handle first, then each extension library of its chain in order (its hResource), then the
// framework's own texts. The framework's texts lose to every module of the chain, so a module
// may redefine an id in the framework's range.
#pragma once

#include "afxstr.h"

// The module whose table has the id, or NULL.
HINSTANCE AFXAPI AfxFindStringResourceHandle(UINT id);
// Copies at most maxChars-1 characters; the length copied, 0 when missing.
int AFXAPI AfxLoadString(UINT id, LPTSTR buffer, UINT maxChars = 256);

// The text of string `id` with every "%1" replaced by `insert1` (and "%2" by `insert2`). The
// inserts are placed once: a "%1" inside an inserted value stays as it is.
void AFXAPI AfxFormatString1(CString &result, UINT id, LPCTSTR insert1);
void AFXAPI AfxFormatString2(CString &result, UINT id, LPCTSTR insert1, LPCTSTR insert2);
// The same on a given text with `count` inserts (%1..%9).
void AFXAPI AfxFormatStrings(CString &result, LPCTSTR format, LPCTSTR const *inserts, int count);

namespace lumarc::mfc {

// The chain's text for the id (valid while its module is loaded), or null.
const wchar_t *FindStringResource(UINT id);

// The module handle of the framework library itself, whose table holds the framework's texts.
HMODULE FrameworkModule();

} // namespace lumarc::mfc
