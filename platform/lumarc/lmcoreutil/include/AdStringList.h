// Text lists: splitting a text into fields or lines, joining a list, sorting and searching it.
#pragma once

#include <afx.h>
#include <afxcoll.h>

// Replaces the content of `parts` with the fields of `text` between occurrences of `separator`.
// Every field is kept, empty ones too ("a,,b" gives three); an empty text gives no field, an
// empty separator the whole text as one field.
void AdSplitString(const CString &text, const CString &separator, CStringArray &parts);

// Replaces the content of `lines` with the lines of `text`. CRLF, LF and CR each end a line;
// empty lines inside the text are kept, a line end at the very end adds no empty line, and an
// empty text gives no line.
void AdSplitTextIntoLines(const CString &text, CStringArray &lines);

// Joins the list with `separator` between the entries; a null separator means "\n".
void AdCStringArrayToCString(const CStringArray &list, CString &out,
                             const wchar_t *separator = nullptr);

// The three switches of AdSortStrings(list, caseSensitive, ascending, dropDuplicates).
// Case-sensitive order compares code points; the other compares case-folded text and, between
// texts equal but for case, code points, so the result is always the same. Duplicates are those
// equal under the order in use (so "a" and "A" are duplicates when case does not count); the
// first of each run after sorting stays.
constexpr int AD_SORT_CASE_INSENSITIVE = 0;
constexpr int AD_SORT_CASE_SENSITIVE = 1;
constexpr int AD_SORT_DESCENDING = 0;
constexpr int AD_SORT_ASCENDING = 1;
constexpr int AD_SORT_KEEP_DUPLICATES = 0;
constexpr int AD_SORT_DROP_DUPLICATES = 1;

void AdSortStrings(CStringArray &list, int caseSensitive, int ascending, int dropDuplicates);

// TRUE when the list holds `text` ignoring case.
BOOL AdIsStringInArrayNoCase(const wchar_t *text, const CStringArray &list);
