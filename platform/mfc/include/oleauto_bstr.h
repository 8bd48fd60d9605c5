// BSTR, the length-prefixed wide text of OLE Automation: a 4-byte byte count (characters times
// sizeof(wchar_t)) sits just before the text, which is also terminated. A null BSTR is an empty
// text. Allocated and freed only through these functions.
#pragma once

#include <windef.h>

typedef wchar_t *BSTR;

extern "C" {

BSTR WINAPI SysAllocString(const OLECHAR *text);
// `text` may be null: the characters are then left zero.
BSTR WINAPI SysAllocStringLen(const OLECHAR *text, UINT length);
// A BSTR of `bytes` bytes taken from `data` (may be null); the length in characters rounds down.
BSTR WINAPI SysAllocStringByteLen(LPCSTR data, UINT bytes);
INT WINAPI SysReAllocString(BSTR *target, const OLECHAR *text);
INT WINAPI SysReAllocStringLen(BSTR *target, const OLECHAR *text, UINT length);
void WINAPI SysFreeString(BSTR text);
UINT WINAPI SysStringLen(BSTR text);
UINT WINAPI SysStringByteLen(BSTR text);

} // extern "C"
