// AdXMLRecordFormatter: writes the records of a query's result set as record XML, page by page.
// It takes the multi-valued fields (reference lists, attachment lists, history) out of the main
// query and reads them per record through small sub-queries filtered by the record's database
// id, each one result set run again per record. Those that are a column of the record itself
// (reference lists, and attachments and history kept in a column) stay in the main query, which
// reads them with the record, when that cannot change its rows (shown, neither sorted nor
// grouped). Each page's text is written straight from the rows, in the form the XML library's
// serializer gives the page's document (see PrettyXmlText.h), so memory is bounded by the page.
// The rows are read once, front to back (AD_RESULT_FORWARD_ONLY): none is kept once written.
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

#include <cstddef>
#include <memory>
#include <vector>

namespace lumarc::transport {
class PageText;
class PrettyXmlText;
} // namespace lumarc::transport

class BUNDLEMOVE_API AdXMLRecordFormatter : public AdXMLFormatter {
public:
    explicit AdXMLRecordFormatter(AdSessionPtr session);
    ~AdXMLRecordFormatter() override;

    virtual void FormatRecord(AdResultSetPtr resultSet);
    int HasNext() const { return m_hasNext == 1 ? 1 : 0; }
    CString WriteToString(int splitXml, unsigned long pageSize);
    // The next page as a whole UTF-8 document, written by the rules of AdXMLFormatter's files; a
    // path that is refused takes no records from the rows.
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
        // A field of the record itself (a reference list, or entries kept in a column) that the
        // main query reads along with the record: its result column there, and no sub-query.
        AdQueryFieldDef *carried = nullptr;
        long column = 0;
    };

    // Writes records of the result set, at most a page of them, into the open root element.
    void FormatPage(lumarc::transport::PrettyXmlText &out, unsigned long pageSize);
    // The next page into `text`: a whole document declared in the encoding, or, `continued`, a
    // later page of a split export, its root open already.
    void WritePage(lumarc::transport::PageText &text, const wchar_t *encoding,
                   unsigned long pageSize, bool continued);
    SubQuery *FindSubQuery(const CString &typeName);
    bool IsCarried(const AdQueryFieldDef *field) const;
    void AddSubQuery(AdEntityDef *type, AdFieldPath *column, const wchar_t *filterPath,
                     AdFieldType_t fieldType, const CString &tag, bool columnForm);
    void WriteSubQuery(SubQuery &sub, const CString &dbid, lumarc::transport::PrettyXmlText &out);
    // The entries of one text of a reference list, attachment list or history, one a line.
    void WriteLines(const SubQuery &sub, const CString &text,
                    lumarc::transport::PrettyXmlText &out);
    // The text of the element just begun, escaped (and marked) when XML cannot carry it.
    static void SetText(lumarc::transport::PrettyXmlText &out, const wchar_t *text,
                        const wchar_t *end);

    AdResultSetPtr m_resultSet;
    int m_hasNext = 1;
    int m_firstPage = 1;
    int m_dbIdColumn = 0;
    // Whether each record's dbid is read: a sub-query runs per record, or the query is grouped.
    bool m_needsDbId = true;
    std::vector<SubQuery> m_subQueries;
    AdSessionPtr m_session;
    // The page being written, its blocks written again page after page.
    std::unique_ptr<lumarc::transport::PageText> m_page;
    // The length of the last page handed out as text: the room the next one is written into.
    size_t m_lastPageSize = 0;
};
