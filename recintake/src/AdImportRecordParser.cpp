// The data packet reader: finds each "<record>" in the raw text, reads its fields with the token
// reader, and splits the structured values that fields carry.
#include "AdImportRecordParser.h"

#include "PacketWalk.h"

#include <AdStringList.h>
#include <IXmlStream.h>
#include <KeMessage.h>
#include <KeMsgException.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

const wchar_t kSource[] = L"AdImportRecordParser";
const char kRecordTag[] = "<record>";
const char kRecordEndTag[] = "</record>";
constexpr int kNestedRecord = 15876;

const wchar_t *const kHistoryKeys[] = {L"dbid",        L"action_timestamp", L"user_name",
                                       L"action_name", L"old_state",        L"new_state",
                                       L"comments"};
const wchar_t *const kAttachmentKeys[] = {L"dbid", L"filename", L"filesize", L"description"};

struct Reference {
    const wchar_t *text;
    wchar_t replacement;
};

const Reference kReferences[] = {{L"&amp;", L'&'},   {L"&lt;", L'<'},   {L"&gt;", L'>'},
                                 {L"&apos;", L'\''}, {L"&quot;", L'"'}, {L"&#x9;", L'\t'},
                                 {L"&#xA;", L'\n'},  {L"&#xD;", L'\r'}};

bool StartsWith(const char *at, const char *end, const char *text) {
    size_t length = std::strlen(text);
    return static_cast<size_t>(end - at) >= length && std::memcmp(at, text, length) == 0;
}

// Just past the first `terminator` at or after `from`, or the end of the text.
const char *Past(const char *from, const char *end, const char *terminator) {
    std::string_view rest(from, static_cast<size_t>(end - from));
    size_t found = rest.find(terminator);
    return found == std::string_view::npos ? end : from + found + std::strlen(terminator);
}

// Just past a DOCTYPE whose "<!" is at `from`; its internal subset may hold '>' in brackets.
const char *PastDoctype(const char *from, const char *end) {
    int brackets = 0;
    for (const char *at = from + 2; at < end; ++at) {
        if (*at == '[')
            ++brackets;
        else if (*at == ']')
            --brackets;
        else if (*at == '>' && brackets <= 0)
            return at + 1;
    }
    return end;
}

// The next "<record>" start tag from `from` on that is a record of the packet: comments, CDATA
// sections, processing instructions and a DOCTYPE are passed over whole (a record written in
// one is text, not a record), and `depth` counts the records open where the walk is, so a
// record inside another is never taken as one of its own.
const char *FindRecord(const char *from, const char *end, int depth) {
    for (const char *at = from; at < end;) {
        at = static_cast<const char *>(std::memchr(at, '<', static_cast<size_t>(end - at)));
        if (at == nullptr)
            return nullptr;
        if (StartsWith(at, end, "<!--")) {
            at = Past(at + 4, end, "-->");
        } else if (StartsWith(at, end, "<![CDATA[")) {
            at = Past(at + 9, end, "]]>");
        } else if (StartsWith(at, end, "<?")) {
            at = Past(at + 2, end, "?>");
        } else if (StartsWith(at, end, "<!")) {
            at = PastDoctype(at, end);
        } else if (StartsWith(at, end, kRecordTag)) {
            if (depth == 0)
                return at;
            ++depth;
            at += sizeof(kRecordTag) - 1;
        } else if (StartsWith(at, end, kRecordEndTag)) {
            if (depth > 0)
                --depth;
            at += sizeof(kRecordEndTag) - 1;
        } else {
            ++at;
        }
    }
    return nullptr;
}

} // namespace

using recintake::Trace;

AdImportRecordParser::AdImportRecordParser() : m_strXML(nullptr), m_bRecord(FALSE) {
    Trace(kSource, L"Constructor");
}

AdImportRecordParser::AdImportRecordParser(const AdImportRecordParser &other) = default;

AdImportRecordParser &AdImportRecordParser::operator=(const AdImportRecordParser &other) = default;

AdImportRecordParser::~AdImportRecordParser() {
    Trace(kSource, L"Destructor");
    m_strXML = nullptr;
}

void AdImportRecordParser::SetInputData(const char *text) {
    recintake::TakePacketText(kSource, text, m_strXML, m_pEnd);
}

BOOL AdImportRecordParser::NextRecord() {
    if (m_strXML == nullptr) {
        Trace(kSource, L"NextRecord, m_strXML is NULL");
        return FALSE;
    }
    // From a record on, the walk starts inside it: the records it holds are passed over.
    const char *found = m_bRecord ? FindRecord(m_strXML + sizeof(kRecordTag) - 1, m_pEnd, 1)
                                  : FindRecord(m_strXML, m_pEnd, 0);
    if (found != nullptr) {
        m_strXML = found;
        m_bRecord = TRUE;
        Trace(kSource, L"NextRecord, m_strXML length = %d", static_cast<int>(m_pEnd - found));
    } else {
        m_bRecord = FALSE;
    }
    return m_bRecord;
}

int AdImportRecordParser::GetRecordMap(CMapStringToString &map) {
    if (m_strXML == nullptr) {
        Trace(kSource, L"GetRecordMap, m_strXML is NULL");
        return 0;
    }
    recintake::SpanStream in(m_strXML, m_pEnd);
    IXmlStream reader(in, false, false);
    bool inRecord = false;
    while (!inRecord && reader.GetNextTokenType() == XmlToken_STag) {
        CString name;
        if (!reader.GetNextTokenName(name))
            continue;
        XmlSTag start;
        reader >> start;
        if (name == L"record") {
            inRecord = true;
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
    if (inRecord) {
        while (reader.GetNextTokenType() == XmlToken_STag) {
            CString tagName;
            if (!reader.GetNextTokenName(tagName))
                continue;
            if (tagName == L"record") {
                // Its fields and the record's own would mix; neither is taken.
                KeMessage message(kNestedRecord);
                message.SetType(3);
                ThrowKeMsgException(message);
            }
            XmlSTag field;
            reader >> field;
            CString value;
            if (reader.GetNextTokenType() == XmlToken_CharData) {
                XmlCharData text;
                reader >> text;
                value = UnEscape(text.GetImage());
            }
            if (reader.GetNextTokenType() == XmlToken_ETag) {
                XmlETag end;
                reader >> end;
            }
            map.SetAt(field.GetAttributeByName(L"name"), value);
        }
    }
    Trace(kSource, L"GetRecordMap, fields number = %d", static_cast<int>(map.GetCount()));
    return static_cast<int>(map.GetCount());
}

std::list<CMapStringToString *> AdImportRecordParser::ExtractHistoryData(const CString &text) {
    std::list<CMapStringToString *> result;
    // Lines end at CR, LF or CRLF (a last line without an end counts when it is not empty); a
    // line's fields are separated by TABs, and an empty line has none. Read in place: every
    // record's history comes through here.
    const wchar_t *data = text.GetString();
    const size_t length = static_cast<size_t>(text.GetLength());
    auto addLine = [&result](const wchar_t *begin, const wchar_t *end) {
        std::vector<std::pair<const wchar_t *, const wchar_t *>> fields;
        for (const wchar_t *start = begin; start != nullptr && begin != end;) {
            const wchar_t *tab = std::find(start, end, L'\t');
            fields.emplace_back(start, tab);
            start = tab == end ? nullptr : tab + 1;
        }
        if (fields.size() > 7)
            return;
        auto *line = new CMapStringToString;
        for (size_t f = 0; f < fields.size(); ++f)
            line->SetAt(
                kHistoryKeys[f],
                CString(fields[f].first, static_cast<int>(fields[f].second - fields[f].first)));
        result.push_back(line);
    };
    size_t start = 0;
    size_t pos = 0;
    while (pos < length) {
        const wchar_t ch = data[pos];
        if (ch != L'\r' && ch != L'\n') {
            ++pos;
            continue;
        }
        addLine(data + start, data + pos);
        pos += (ch == L'\r' && pos + 1 < length && data[pos + 1] == L'\n') ? 2 : 1;
        start = pos;
    }
    if (start < length)
        addLine(data + start, data + length);
    Trace(kSource, L"ExtractHistoryData, result size = %d", static_cast<int>(result.size()));
    return result;
}

std::list<CMapStringToString *> AdImportRecordParser::ExtractAttachmentData(const CString &text) {
    std::list<CMapStringToString *> result;
    CStringArray lines;
    AdSplitTextIntoLines(text, lines);
    CMapStringToString *group = nullptr;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        if (i % 4 == 0)
            group = new CMapStringToString;
        group->SetAt(kAttachmentKeys[i % 4], lines[i]);
        if (i % 4 == 3) {
            result.push_back(group);
            group = nullptr;
        }
    }
    delete group; // a trailing group of fewer than four lines
    Trace(kSource, L"ExtractAttachmentData, result size = %d", static_cast<int>(result.size()));
    return result;
}

int AdImportRecordParser::SplitReferenceListValue(const CString &text, CStringArray &values) {
    values.RemoveAll();
    CString piece;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == L',') {
            values.Add(piece);
            piece.Empty();
        } else {
            piece += text[i];
        }
    }
    if (!piece.IsEmpty())
        values.Add(piece);
    Trace(kSource, L"SplitReferenceListValue, result size = %d",
          static_cast<int>(values.GetSize()));
    return static_cast<int>(values.GetSize());
}

CString AdImportRecordParser::UnEscape(const CString &text) {
    // One pass: what a reference produces is output, never read again as part of a reference.
    std::wstring_view in(text.GetString(), static_cast<size_t>(text.GetLength()));
    size_t amp = in.find(L'&');
    if (amp == std::wstring_view::npos)
        return text; // most field values hold no reference at all
    std::wstring out(in.substr(0, amp));
    out.reserve(in.size());
    for (size_t i = amp; i < in.size();) {
        bool replaced = false;
        if (in[i] == L'&') {
            for (const Reference &reference : kReferences) {
                std::wstring_view name(reference.text);
                if (in.compare(i, name.size(), name) == 0) {
                    out += reference.replacement;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += in[i++];
    }
    return CString(out.data(), static_cast<int>(out.size()));
}
