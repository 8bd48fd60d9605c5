// Numbers as text and back, independent of the process locale (always "." and no grouping).
#pragma once

#include <afx.h>

// Decimal text of a whole number (BOOLs are ints).
CString AdStr(int value);
CString AdStr(long value);
CString AdStr(unsigned int value);
CString AdStr(unsigned long value);

// "%.15g": the shortest of fixed or exponent form with 15 significant digits, so values typed
// by people read back equal.
CString AdStrDbl(double value);
// Leading white space and a sign, then the longest number there; 0 when there is none.
double AdStrToDbl(const wchar_t *text);

// Leading white space, a sign, then digits up to the first non-digit, clamped to the 32-bit
// range as the C run time's _wtol does; 0 when there are no digits.
long AdStrToLong(const wchar_t *text);
// The same number; `error` is "" only when the whole text, white space trimmed, is an integer
// within the 32-bit range, and otherwise says why not.
long AdStrToLong(const wchar_t *text, CString &error);
