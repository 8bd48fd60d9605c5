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
// Plain decimal notation, never an exponent ("0.00015", "12.5", "100"), of the value rounded to
// 15 significant digits: the form XML's xs:decimal takes. Not-a-number and the infinities have no
// such form: "nan", "inf", "-inf".
CString AdStrDecimal(double value);
// TRUE with `value` set when the whole text, white space around it trimmed, is one plain decimal:
// a sign, digits with at most one "." and at least one digit ("12", "-0.5", ".5", "7."). Exponents,
// "nan", "inf" and anything after the number are refused; `value` is then left as it was.
BOOL AdStrToDecimal(const wchar_t *text, double &value);

// Leading white space, a sign, then digits up to the first non-digit, clamped to the 32-bit
// range as the C run time's _wtol does; 0 when there are no digits.
long AdStrToLong(const wchar_t *text);
// The same number; `error` is "" only when the whole text, white space trimmed, is an integer
// within the 32-bit range, and otherwise says why not.
long AdStrToLong(const wchar_t *text, CString &error);
