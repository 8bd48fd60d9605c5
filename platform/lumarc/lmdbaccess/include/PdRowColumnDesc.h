// The findings of the code-page scan: one PdRowColumnDesc per stored value that holds
// characters the code page cannot represent, gathered in a PdValidationDesc.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>

#include <map>

// Occurrences per UTF-16 code unit; a character above U+FFFF counts under both units of its
// surrogate pair.
typedef std::map<char16_t, long> PdCharCountMap;

class PdRowColumnDesc {
public:
    PdRowColumnDesc();
    PdRowColumnDesc(const PdRowColumnDesc &other);
    PdRowColumnDesc &operator=(const PdRowColumnDesc &other);
    ~PdRowColumnDesc();

    // The table as the database spells it.
    CString m_TableName;
    // The row's key columns, then the requested extra columns the table has; the values as
    // text at the same indexes (NULL gives "").
    CStringArray m_KeyColumnNames;
    CStringArray m_KeyValues;
    // The column that holds the value.
    CString m_ColumnName;
    // "Char @ <pos> = '<c>' (U+xxxx)" per invalid character, joined by ", "; pos is the 0-based
    // UTF-16 offset in the value, xxxx the code point in at least four lower-case digits.
    CString m_BadCharsText;
    // The row's ordinal in the scan (from 1, across all tables): equal for the findings of one
    // row and different between rows.
    long m_RowNumber;
    PdCharCountMap m_CharCounts;
};

class PdRowColumnDescArray : public CArray<PdRowColumnDesc, const PdRowColumnDesc &> {};

class PdValidationDesc {
public:
    PdValidationDesc();

    // Back to the state of a new description.
    void Clear();

    PdRowColumnDescArray &GetRowColumnDescs();
    const PdRowColumnDescArray &GetRowColumnDescs() const;

    UINT m_CodePage;
    long m_TablesScanned;
    long m_RowsScanned;
    long m_RowsWithInvalidChars;
    // The findings in scan order; callers may remove elements in place.
    PdRowColumnDescArray m_RowColumnDescs;
};
