// The wide C run-time functions of the Windows C library that callers use, with their Windows
// behaviour: 32-bit results, ASCII-only case folding where the original folds ASCII only.
#pragma once

#include "windef.h"

extern "C" {

// 0 when the path exists (mode 0) or is accessible as asked (2 write, 4 read, 6 both), else -1.
int _waccess(const wchar_t *path, int mode);
// Leading white space, an optional sign, then digits; stops at the first non-digit; 0 when there
// is none. The result wraps as a 32-bit value would.
LONG _wtol(const wchar_t *text);
int _wtoi(const wchar_t *text);
// A malloc'd copy (freed with free()); null for a null argument or when out of memory.
wchar_t *_wcsdup(const wchar_t *text);
// Compare ignoring the case of A-Z only.
int _wcsicmp(const wchar_t *a, const wchar_t *b);
int _wcsnicmp(const wchar_t *a, const wchar_t *b, size_t count);
// The environment as wide text. _wgetenv's result stays valid until the next call from the same
// thread. _wputenv takes "NAME=value"; an empty value removes the variable; 0 on success, -1 on a
// text without '='.
const wchar_t *_wgetenv(const wchar_t *name);
int _wputenv(const wchar_t *assignment);

} // extern "C"
