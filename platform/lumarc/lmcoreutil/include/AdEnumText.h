// Word lists for enumerations: `list` is an array of words ending with an empty one, and entry i
// stands for the value first + i. Words may be stored padded with blanks for display.
#pragma once

#include <afx.h>

// The word of `value` as stored; "" when the value is outside first..last or past the list.
CString AdEnumToString(const CString *list, int value, int first, int last);

// The value of the word equal to `text`, trailing blanks ignored on both sides, case counting;
// first - 1 when no word matches or the text is empty.
int AdStringToEnum(const CString *list, const wchar_t *text, int first, int last);
