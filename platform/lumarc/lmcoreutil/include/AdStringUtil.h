// Small text tests and edits shared by the platform and its callers. A null text counts as "".
#pragma once

#include <afx.h>

// Null or "" is empty; blanks are text.
BOOL AdIsEmpty(const wchar_t *text);
BOOL AdIsNonEmpty(const wchar_t *text);

// Exact comparison, and comparison with both texts case-folded (ICU folding).
BOOL AdIsEqual(const wchar_t *a, const wchar_t *b);
BOOL AdIsEqualNoCase(const wchar_t *a, const wchar_t *b);

// Replaces every occurrence of `from`, left to right and without overlap, in place; returns how
// many were replaced. An empty `from` replaces nothing; a null `to` means "".
int AdReplaceString(CString &text, const wchar_t *from, const wchar_t *to);

// Every line end (CR, LF or CRLF) becomes CRLF.
CString AdStringToCRLFFormat(const wchar_t *text);
