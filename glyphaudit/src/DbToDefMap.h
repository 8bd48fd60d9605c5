// RUDbToDefMap: a cache from a database name (table, or table and column) to the name of the
// schema definition stored there, which also remembers names that have no definition.
#pragma once

#include <afx.h>
#include <afxtempl.h>

class RUDbToDefMap : public CMap<CString, LPCWSTR, CString, CString> {
public:
    enum { defUnmapped = 0, defAbsent = 1, defExists = 2 };

    RUDbToDefMap() : CMap<CString, LPCWSTR, CString, CString>(10) {}
    ~RUDbToDefMap();

    int GetDefExists(CString key, CString &def) const;
    void SetNoDef(CString key);
    void SetDef(CString key, CString def);

    // The one key form of a column's entry: the table's last dotted part and the column's, both
    // upper-cased, joined by a dot. Writing and looking up both use it, so a column name that is
    // a field in one record type and a platform column in another keeps both answers.
    static CString ColumnKey(const CString &table, const CString &column);
};
