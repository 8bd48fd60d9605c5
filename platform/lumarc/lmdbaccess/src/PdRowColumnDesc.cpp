// The finding records of the code-page scan.
#include "PdRowColumnDesc.h"

// Holds what a code-page scan gathers: a PdRowColumnDesc for a value with findings, and a
// PdValidationDesc with the totals and the array of those records. The copy constructor and the
// assignment list the members one by one, so a new member has to be added to both, or copies
// placed in the array would lack it.
PdRowColumnDesc::PdRowColumnDesc() : m_RowNumber(0) {}

PdRowColumnDesc::PdRowColumnDesc(const PdRowColumnDesc &other)
    : m_TableName(other.m_TableName), m_ColumnName(other.m_ColumnName),
      m_BadCharsText(other.m_BadCharsText), m_RowNumber(other.m_RowNumber),
      m_CharCounts(other.m_CharCounts) {
    // The framework's arrays are no values; their content is copied explicitly.
    m_KeyColumnNames.Copy(other.m_KeyColumnNames);
    m_KeyValues.Copy(other.m_KeyValues);
}

PdRowColumnDesc &PdRowColumnDesc::operator=(const PdRowColumnDesc &other) {
    if (this != &other) {
        m_TableName = other.m_TableName;
        m_KeyColumnNames.Copy(other.m_KeyColumnNames);
        m_KeyValues.Copy(other.m_KeyValues);
        m_ColumnName = other.m_ColumnName;
        m_BadCharsText = other.m_BadCharsText;
        m_RowNumber = other.m_RowNumber;
        m_CharCounts = other.m_CharCounts;
    }
    return *this;
}

PdRowColumnDesc::~PdRowColumnDesc() = default;

PdValidationDesc::PdValidationDesc()
    : m_CodePage(0), m_TablesScanned(0), m_RowsScanned(0), m_RowsWithInvalidChars(0) {}

// Lets one object serve several scans: ValidateCodePageX calls it first, so counts and findings do
// not add up across runs.
void PdValidationDesc::Clear() {
    m_CodePage = 0;
    m_TablesScanned = 0;
    m_RowsScanned = 0;
    m_RowsWithInvalidChars = 0;
    m_RowColumnDescs.RemoveAll();
}

PdRowColumnDescArray &PdValidationDesc::GetRowColumnDescs() { return m_RowColumnDescs; }

const PdRowColumnDescArray &PdValidationDesc::GetRowColumnDescs() const { return m_RowColumnDescs; }
