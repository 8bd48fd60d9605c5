// Dotted-name helpers of glyphaudit.
#include "DottedNames.h"

#include <AdStringList.h>
#include <AdStringUtil.h>
#include <PdRowColumnDesc.h>

namespace {

// Takes dotted names apart by splitting them into an array of parts and picking one by its index,
// or removing it and joining the rest. The last-part helpers are the index 0 case of the reverse
// ones. The name comparisons cut the stored name to its last part, so an owner prefix there makes
// no difference.
void SplitDots(const CString &name, CStringArray &parts) { AdSplitString(name, L".", parts); }

} // namespace

CString RUGetIndexedDotNameReverse(CString name, int index) {
    CStringArray parts;
    SplitDots(name, parts);
    if (index < 0 || index >= parts.GetSize())
        return CString();
    // For "owner.table", index 0 gives part 2 - 1 - 0 = 1, "table", and index 1 gives "owner".
    return parts[parts.GetSize() - 1 - index];
}

CString RUGetLastDotName(CString name) { return RUGetIndexedDotNameReverse(name, 0); }

CString RUGetIndexedDotName(CString name, int index) {
    CStringArray parts;
    SplitDots(name, parts);
    if (index < 0 || index >= parts.GetSize())
        return CString();
    return parts[index];
}

void RURemoveIndexedDotNameReverse(CString &name, int index) {
    CStringArray parts;
    SplitDots(name, parts);
    if (index < 0 || index >= parts.GetSize())
        return;
    parts.RemoveAt(parts.GetSize() - 1 - index);
    AdCStringArrayToCString(parts, name, L".");
}

void RURemoveLastDotName(CString &name) { RURemoveIndexedDotNameReverse(name, 0); }

// Only the entries are cut to their last part; name is compared whole, so it must come without a
// prefix.
bool RUStringIndexInArray(const wchar_t *name, const CStringArray &array, int &index) {
    for (index = 0; index < array.GetSize(); ++index)
        if (AdIsEqualNoCase(RUGetLastDotName(array[index]), name))
            return true;
    return false;
}

bool RUIsTableNamed(const PdRowColumnDesc &col, CString name) {
    return AdIsEqualNoCase(RUGetLastDotName(col.m_TableName), name) != FALSE;
}

bool RUIsColumnNamed(CString column, CString name) {
    return AdIsEqualNoCase(RUGetLastDotName(column), name) != FALSE;
}

CString RUToUpper(CString text) {
    text.MakeUpper();
    return text;
}

// Splitting "a, b, " at ", " gives "a" and "b"; an empty stretch between two separators does
// become an empty piece.
void RUSplitString(const CString &text, const CString &separator, CStringArray &pieces) {
    pieces.RemoveAll();
    CString rest = text;
    for (;;) {
        int at = rest.Find(separator);
        if (at < 0)
            break;
        pieces.Add(rest.Left(at));
        rest = rest.Mid(at + separator.GetLength());
    }
    if (!rest.IsEmpty())
        pieces.Add(rest);
}
