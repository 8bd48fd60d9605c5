// AdXMLRecordFormatter: writes the records of a query's result set as record XML, page by page.
// It takes the multi-valued fields (reference lists, attachment lists, history) out of the main
// query and reads them per record through small sub-queries filtered by the record's database
// id, each one result set run again per record. Each page is built in a document of its own and
// released after writing, so memory is bounded by the page.
//
// Characters XML 1.0 cannot carry (controls other than TAB and LF, CR, U+FFFE, U+FFFF and
// surrogate code points) are written escaped: the element (or, for attributes, the element that
// carries them) gets the attribute escaped="1", and in its texts "\" stands as "\\" and such a
// character as "\u{hex}". AdXMLRecordParser turns them back.
#pragma once

#include "AdXMLFormatter.h"
#include "BundlemoveApi.h"

#include <AdResultSet.h>
#include <AdSession.h>
#include <afxcoll.h>

#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class BUNDLEMOVE_API AdXMLRecordFormatter : public AdXMLFormatter {
public:
    explicit AdXMLRecordFormatter(AdSessionPtr session);
    ~AdXMLRecordFormatter() override;

    virtual void FormatRecord(AdResultSetPtr resultSet);
    int HasNext() const { return m_hasNext == 1 ? 1 : 0; }
    CString WriteToString(int splitXml, unsigned long pageSize);
    void WriteToFile(const CString &path, unsigned long pageSize);
    using AdXMLFormatter::WriteToFile;
    using AdXMLFormatter::WriteToString;

    // The marker and the escape rules of values XML 1.0 cannot carry.
    static constexpr wchar_t kEscapedAttribute[] = L"escaped";
    static bool NeedsEscape(const CString &text);
    static CString Escape(const CString &text);
    static CString Unescape(const CString &text);

private:
    struct SubQuery {
        AdQueryDefPtr query;
        AdFieldType_t type;
        CString tag;
        // The platform keeps the field's entries in one column of the record itself (no
        // auxiliary record type): one entry per line, history parts separated by TAB.
        bool columnForm;
        // Made at the first record and run again for each next one: its connection and
        // prepared statement serve the whole export.
        AdResultSetPtr rows;
    };

    void FormatDOMTree(unsigned long pageSize);
    void CreatePageDocument();
    SubQuery *FindSubQuery(const CString &typeName);
    void AddSubQuery(AdEntityDef *type, AdFieldPath *column, const wchar_t *filterPath,
                     AdFieldType_t fieldType, const CString &tag, bool columnForm);
    void WriteSubQuery(SubQuery &sub, const CString &dbid, xercesc::DOMElement *fields);
    void SetText(xercesc::DOMElement *element, const CString &text);

    AdResultSetPtr m_resultSet;
    int m_hasNext = 1;
    int m_firstPage = 1;
    int m_dbIdColumn = 0;
    std::vector<SubQuery> m_subQueries;
    AdSessionPtr m_session;
};
