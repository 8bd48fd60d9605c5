// The configuration packet reader: every getter walks the packet from its start as XML tokens.
#include "AdImportConfigurationDataParser.h"

#include "PacketWalk.h"

#include <AdStringUtil.h>
#include <IXmlStream.h>

namespace {
// Answers questions about one configuration packet by pulling XML tokens from the caller's text.
// SetInputData has to come first; until then lookups give an empty string, FALSE or 0. Single
// settings and flags go through GetConfigString, the three mapping lists through
// GetReferenceMapping, and each call builds its own stream and reader over the same span. No
// position or result is kept between calls, so getters may be called in any order and repeated, at
// the cost of a new walk each time.
const wchar_t kConfigurationParserSource[] = L"AdImportConfigurationDataParser";
}

using recintake::Trace;

AdImportConfigurationDataParser::AdImportConfigurationDataParser() : m_strXML(nullptr) {
    Trace(kConfigurationParserSource, L"Constructor");
}

// The copy shares the caller's text with the original, so that text must outlive both.
AdImportConfigurationDataParser::AdImportConfigurationDataParser(
    const AdImportConfigurationDataParser &other) = default;

AdImportConfigurationDataParser &
AdImportConfigurationDataParser::operator=(const AdImportConfigurationDataParser &other) = default;

AdImportConfigurationDataParser::~AdImportConfigurationDataParser() {
    Trace(kConfigurationParserSource, L"Destructor");
    // Only the pointer is dropped: the text belongs to the caller and is not freed here.
    m_strXML = nullptr;
}

void AdImportConfigurationDataParser::SetInputData(const char *text) {
    recintake::TakePacketText(kConfigurationParserSource, text, m_strXML, m_pEnd);
}

// Looks only at the unbroken run of start tags at the front, since neither text nor end tags are
// stepped over. "<a><configuration>" gives TRUE, while "<a>text<configuration>" stops at the text
// and gives FALSE. The name must match in case.
BOOL AdImportConfigurationDataParser::IsConfigurationData() {
    Trace(kConfigurationParserSource, L"IsConfigurationData");
    if (m_strXML == nullptr)
        return FALSE;
    recintake::SpanStream in(m_strXML, m_pEnd);
    IXmlStream reader(in, false, false);
    while (reader.GetNextTokenType() == XmlToken_STag) {
        CString name;
        if (!reader.GetNextTokenName(name))
            continue;
        XmlSTag tag;
        reader >> tag;
        if (name == L"configuration")
            return TRUE;
    }
    return FALSE;
}

// Depth is not tracked, so the first element with this tag wins at whatever level it stands. If
// there is none, the result is empty.
CString AdImportConfigurationDataParser::GetConfigString(const CString &tag) {
    Trace(kConfigurationParserSource, L"GetConfigString, item = %s", tag.GetString());
    CString value;
    if (m_strXML != nullptr) {
        recintake::SpanStream in(m_strXML, m_pEnd);
        IXmlStream reader(in, false, false);
        while (reader.GetNextTokenType() == XmlToken_STag) {
            CString name;
            if (!reader.GetNextTokenName(name))
                continue;
            XmlSTag start;
            reader >> start;
            if (name == tag) {
                // The setting is the "name" attribute, not the element's text: <record_type
                // name="Defect"> gives "Defect".
                value = start.GetAttributeByName(L"name");
                break;
            }
            // Text and end tags must be consumed here, as the outer loop goes on only while a
            // start tag comes next.
            if (reader.GetNextTokenType() == XmlToken_CharData) {
                XmlCharData text;
                reader >> text;
            }
            // A loop, because several levels can close in a row, as in "</b></a><c>".
            while (reader.GetNextTokenType() == XmlToken_ETag) {
                XmlETag end;
                reader >> end;
            }
        }
    }
    Trace(kConfigurationParserSource, L"GetConfigString, value = %s", value.GetString());
    return value;
}

int AdImportConfigurationDataParser::GetReferenceMapping(const CString &listTag,
                                                         CMapStringToString &map) {
    Trace(kConfigurationParserSource, L"GetReferenceMapping, type = %s", listTag.GetString());
    if (m_strXML == nullptr)
        return 0;
    recintake::SpanStream in(m_strXML, m_pEnd);
    IXmlStream reader(in, false, false);
    bool found = false;
    while (!found && reader.GetNextTokenType() == XmlToken_STag) {
        CString name;
        if (!reader.GetNextTokenName(name))
            continue;
        XmlSTag start;
        reader >> start;
        if (name == listTag) {
            found = true;
            break;
        }
        if (reader.GetNextTokenType() == XmlToken_CharData) {
            XmlCharData text;
            reader >> text;
        }
        while (reader.GetNextTokenType() == XmlToken_ETag) {
            XmlETag end;
            reader >> end;
        }
    }
    // A packet without this list leaves the map as it came.
    if (!found)
        return static_cast<int>(map.GetCount());
    while (reader.GetNextTokenType() == XmlToken_STag) {
        CString name;
        if (!reader.GetNextTokenName(name))
            continue;
        XmlSTag entry;
        reader >> entry;
        CString target = entry.GetAttributeByName(L"target_field");
        // An entry lacking either field name is skipped; a repeated target takes the last
        // reference.
        if (!target.IsEmpty()) {
            CString reference = entry.GetAttributeByName(L"reference_field");
            if (!reference.IsEmpty())
                map.SetAt(target, reference);
        }
        if (reader.GetNextTokenType() == XmlToken_CharData) {
            XmlCharData text;
            reader >> text;
        }
        // Takes one end tag only, the entry's own. The list's end tag then stays next and ends the
        // loop; consuming it too would let the walk run on into the elements after the list.
        if (reader.GetNextTokenType() == XmlToken_ETag) {
            XmlETag end;
            reader >> end;
        }
    }
    // Counts entries the caller already had: two before plus three new targets gives 5.
    return static_cast<int>(map.GetCount());
}

CString AdImportConfigurationDataParser::GetRecordType() { return GetConfigString(L"record_type"); }

CString AdImportConfigurationDataParser::GetOriginalID() { return GetConfigString(L"original_id"); }

CString AdImportConfigurationDataParser::GetDuplicateID() {
    return GetConfigString(L"duplicate_id");
}

CString AdImportConfigurationDataParser::GetImportDataType() {
    return GetConfigString(L"import_data");
}

// Any letter case of "TRUE" counts; all else, such as "1", "yes" or a missing element, is FALSE.
BOOL AdImportConfigurationDataParser::GetFlag(const wchar_t *tag) {
    return GetConfigString(tag).CompareNoCase(L"TRUE") == 0;
}

BOOL AdImportConfigurationDataParser::GetImportState() { return GetFlag(L"importstate"); }

BOOL AdImportConfigurationDataParser::GetUpdateRecord() { return GetFlag(L"updaterecord"); }

BOOL AdImportConfigurationDataParser::GetReplaceRefList() { return GetFlag(L"replacereflist"); }

BOOL AdImportConfigurationDataParser::GetUpdateInsert() { return GetFlag(L"updateinsert"); }

int AdImportConfigurationDataParser::GetRecordReferenceMapping(CMapStringToString &map) {
    return GetReferenceMapping(L"record_reference_mapping_list", map);
}

int AdImportConfigurationDataParser::GetHistoryReferenceMapping(CMapStringToString &map) {
    return GetReferenceMapping(L"history_reference_mapping_list", map);
}

int AdImportConfigurationDataParser::GetAttachmentReferenceMapping(CMapStringToString &map) {
    return GetReferenceMapping(L"attachment_reference_mapping_list", map);
}
