// RUDbToDefMap: glyphaudit's cache of record-type and field names by database name.
#include "DbToDefMap.h"

#include "DottedNames.h"

// Remembers the answers of schema lookups, negative ones included, so that a name known to have no
// definition differs from one not asked about yet. An empty text is the mark of absence.
RUDbToDefMap::~RUDbToDefMap() = default;

int RUDbToDefMap::GetDefExists(CString key, CString &def) const {
    CString value;
    // On a miss def keeps the caller's text.
    if (!Lookup(key, value))
        return defUnmapped;
    def = value;
    return value.IsEmpty() ? defAbsent : defExists;
}

void RUDbToDefMap::SetNoDef(CString key) { SetAt(key, CString()); }

void RUDbToDefMap::SetDef(CString key, CString def) { SetAt(key, def); }

CString RUDbToDefMap::ColumnKey(const CString &table, const CString &column) {
    return RUToUpper(RUGetLastDotName(table)) + L"." + RUToUpper(RUGetLastDotName(column));
}
