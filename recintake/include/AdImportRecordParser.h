// AdImportRecordParser: reads a record data packet one "<record>" element at a time, and splits
// the structured values (history lines, attachment groups, reference lists) that fields carry.
// It points into the caller's UTF-8 text and never copies or owns it.
#pragma once

#include "AdImportConfigurationDataParser.h"

#include <afx.h>
#include <afxcoll.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace recintake {
class RecordFields;
}

// One line of a history field: its TAB-separated fields in the order dbid, action_timestamp,
// user_name, action_name, old_state, new_state, comments, viewing the field's text; fields the
// line does not have are empty.
struct AdHistoryLine {
    static constexpr size_t kFields = 7;
    std::wstring_view fields[kFields];
    size_t count = 0;
};

class RECINTAKE_API AdImportRecordParser {
public:
    AdImportRecordParser();
    AdImportRecordParser(const AdImportRecordParser &other);
    AdImportRecordParser &operator=(const AdImportRecordParser &other);
    virtual ~AdImportRecordParser();

    void SetInputData(const char *text);
    // Moves to the next record of the packet, a start tag written exactly "<record>"; one in a
    // comment, a CDATA section or inside another record is none. TRUE while there is one.
    BOOL NextRecord();
    // Adds the current record's fields (name -> unescaped text) and returns the map's count. A
    // record that holds another record throws (15876).
    int GetRecordMap(CMapStringToString &map);
    // The same into the importer's reused fields (which the caller clears first).
    int GetRecordFields(recintake::RecordFields &fields);

    // The lines of a history field, read in place: they view `text`, which must outlive them.
    // Lines end at CR, LF or CRLF; a line with more than seven fields is left out.
    std::vector<AdHistoryLine> SplitHistoryLines(const CString &text);
    // The caller takes over the maps of both lists.
    std::list<CMapStringToString *> ExtractHistoryData(const CString &text);
    std::list<CMapStringToString *> ExtractAttachmentData(const CString &text);
    int SplitReferenceListValue(const CString &text, CStringArray &values);

protected:
    CString UnEscape(const CString &text);

private:
    // Reads the current record when it holds only plain field elements; false, adding nothing,
    // when it needs the token reader.
    bool ReadPlainRecord(recintake::RecordFields &fields);
    void ReadTokens(recintake::RecordFields &fields);

    // A field element read on the plain road, viewing the packet.
    struct PlainField {
        // The "name" attribute's value, still UTF-8 (empty when the element has none).
        std::string_view name;
        const char *text = nullptr;
        const char *textEnd = nullptr;
    };

    const char *m_strXML;
    BOOL m_bRecord;
    const char *m_pEnd = nullptr;
    // Where the current record's end tag ends, once the plain road found it: the next record is
    // looked for from there (null: from inside the record, passing over the records it holds).
    const char *m_pRecordEnd = nullptr;
    // Reused from record to record of the packet.
    std::vector<PlainField> m_plainFields;
    std::wstring m_name;
};
