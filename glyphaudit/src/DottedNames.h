// Dotted names ("owner.table", "Record.field.Type"): the parts counted from either end, removal
// of a part, and the search of a key column by name in a finding's key columns.
#pragma once

#include <afx.h>
#include <afxcoll.h>

class PdRowColumnDesc;

// The dotted part `index` counted from the end (0 = the last); "" when there are not that many
// parts.
CString RUGetIndexedDotNameReverse(CString name, int index);
CString RUGetLastDotName(CString name);
// The dotted part `index` counted from the start (0 = the first); "" when there are not that many
// parts.
CString RUGetIndexedDotName(CString name, int index);
// Removes part `index` counted from the end; the name stays when the index is out of range.
void RURemoveIndexedDotNameReverse(CString &name, int index);
void RURemoveLastDotName(CString &name);

// The first entry whose last dotted part equals `name` without regard to case; false with
// `index` at the array's size when none.
bool RUStringIndexInArray(const wchar_t *name, const CStringArray &array, int &index);
bool RUIsTableNamed(const PdRowColumnDesc &col, CString name);
bool RUIsColumnNamed(CString column, CString name);

CString RUToUpper(CString text);
// Splits at every `separator`; text after a separator at the very end adds no piece.
void RUSplitString(const CString &text, const CString &separator, CStringArray &pieces);
