// The data packet reader: finds each "<record>" in the raw text, reads its fields with the token
// reader, and splits the structured values that fields carry.
#include "AdImportRecordParser.h"

#include "PacketWalk.h"
#include "RecordFields.h"

#include "lumarc/text.h"

#include <AdStringList.h>
#include <IXmlStream.h>
#include <KeMessage.h>
#include <KeMsgException.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const wchar_t kRecordParserSource[] = L"AdImportRecordParser";
const char kRecordTag[] = "<record>";
const char kRecordEndTag[] = "</record>";
constexpr int kNestedRecord = 15876;

const wchar_t *const kHistoryKeys[] = {L"dbid",        L"action_timestamp", L"user_name",
                                       L"action_name", L"old_state",        L"new_state",
                                       L"comments"};
const wchar_t *const kAttachmentKeys[] = {L"dbid", L"filename", L"filesize", L"description"};

struct Reference {
    std::string_view text; // ASCII
    wchar_t replacement;
};

constexpr Reference kReferences[] = {{"&amp;", L'&'},   {"&lt;", L'<'},   {"&gt;", L'>'},
                                     {"&apos;", L'\''}, {"&quot;", L'"'}, {"&#x9;", L'\t'},
                                     {"&#xA;", L'\n'},  {"&#xD;", L'\r'}};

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

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters a tag or attribute name is read with on the plain road; anything else takes the
// token reader.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// UTF-8 text as the token reader widens it: ASCII straight, the rest through the converter.
CString Widen(const char *begin, const char *end) {
    for (const char *at = begin; at < end; ++at) {
        if (static_cast<unsigned char>(*at) >= 0x80)
            return CString(
                lumarc::text::FromUtf8(std::string_view(begin, static_cast<size_t>(end - begin)))
                    .c_str());
    }
    CString out;
    const int length = static_cast<int>(end - begin);
    if (length == 0)
        return out;
    wchar_t *buffer = out.GetBufferSetLength(length);
    for (int i = 0; i < length; ++i)
        buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(begin[i]));
    out.ReleaseBuffer(length);
    return out;
}

// The same into a buffer the caller reuses, for text that is copied on anyway.
const wchar_t *WidenInto(std::wstring &buffer, std::string_view text) {
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        buffer = lumarc::text::FromUtf8(text);
        return buffer.c_str();
    }
    // Widened in place: assigning from the narrow text's iterators would build a temporary.
    buffer.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return buffer.c_str();
}

// `in` with its references replaced in one pass, written to `out` (room for in.size()
// characters: no reference is shorter than what it stands for); gives the count written. What a
// reference produces is output, never read again as part of a reference. `Char` is wchar_t, or
// char for UTF-8 text that is widened as it is written while it is ASCII: the first other byte
// gives npos.
constexpr size_t kNotAscii = std::string_view::npos;

template <class Char> size_t UnescapeTo(std::basic_string_view<Char> in, wchar_t *out) {
    const auto wide = [](Char c) {
        return static_cast<wchar_t>(static_cast<std::make_unsigned_t<Char>>(c));
    };
    wchar_t *const first = out;
    size_t at = 0;
    while (at < in.size()) {
        if constexpr (std::is_same_v<Char, char>) {
            // Eight bytes at a time while they hold neither '&' nor a byte of 0x80 or more; of a
            // word that holds one, the bytes before it are taken too (the lowest byte flagged is
            // always a true one: a false flag only follows a true one).
            static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
            constexpr uint64_t kOnes = 0x0101010101010101ull;
            constexpr uint64_t kHighs = 0x8080808080808080ull;
            while (in.size() - at >= 8) {
                uint64_t word;
                std::memcpy(&word, in.data() + at, 8);
                const uint64_t amps = word ^ (kOnes * '&'); // a zero byte where '&' was
                const uint64_t flagged = (word | ((amps - kOnes) & ~amps)) & kHighs;
                const int plain = flagged == 0 ? 8 : __builtin_ctzll(flagged) / 8;
                for (int k = 0; k < plain; ++k)
                    out[k] = wide(in[at + k]);
                out += plain;
                at += static_cast<size_t>(plain);
                if (plain < 8)
                    break;
            }
            if (at == in.size())
                break;
        }
        if (in[at] != Char('&')) {
            if constexpr (std::is_same_v<Char, char>) {
                if (static_cast<unsigned char>(in[at]) >= 0x80)
                    return kNotAscii;
            }
            *out++ = wide(in[at++]);
            continue;
        }
        wchar_t replacement = L'&';
        size_t next = at + 1;
        const wchar_t after = next < in.size() ? wide(in[next]) : L'\0';
        for (const Reference &reference : kReferences) {
            // The character after '&' rules out most references without a comparison.
            if (static_cast<wchar_t>(reference.text[1]) != after)
                continue;
            const std::string_view name = reference.text;
            if (in.size() - at < name.size())
                continue;
            size_t k = 2;
            while (k < name.size() && wide(in[at + k]) == static_cast<wchar_t>(name[k]))
                ++k;
            if (k == name.size()) {
                replacement = reference.replacement;
                next = at + name.size();
                break;
            }
        }
        *out++ = replacement;
        at = next;
    }
    return static_cast<size_t>(out - first);
}

// `text` with its references replaced. Text without any (most field values) comes back as it
// is, uncopied.
CString Unescaped(CString &&text) {
    const std::wstring_view in(text.GetString(), static_cast<size_t>(text.GetLength()));
    if (in.find(L'&') == std::wstring_view::npos)
        return std::move(text);
    CString out;
    wchar_t *buffer = out.GetBufferSetLength(static_cast<int>(in.size()));
    out.ReleaseBuffer(static_cast<int>(UnescapeTo(in, buffer)));
    return out;
}

// The value of a field element's UTF-8 text, widened and unescaped into `value` (ASCII in one
// pass straight into its buffer).
void SetUnescaped(CString &value, const char *begin, const char *end) {
    const std::string_view in(begin, static_cast<size_t>(end - begin));
    if (in.empty()) {
        value.Empty();
        return;
    }
    wchar_t *buffer = value.GetBufferSetLength(static_cast<int>(in.size()));
    const size_t written = UnescapeTo(in, buffer);
    if (written != kNotAscii) {
        value.ReleaseBuffer(static_cast<int>(written));
        return;
    }
    value.ReleaseBuffer(0);
    value = Unescaped(Widen(begin, end));
}

// Reads the field element at `at` when it has the plain shape a field element mostly comes in,
// <tag attributes>text</tag> with plain attribute values and text that holds no markup, and moves
// `at` past it; false (with `at` unspecified) for anything else: other markup, an empty-element
// tag, references in attribute values, a nested element or an end tag that does not match.
template <class Field> bool ReadPlainField(const char *&at, const char *end, Field &field) {
    if (at == end || *at != '<' || ++at == end)
        return false;
    const char *tag = at;
    while (at < end && IsNameChar(*at))
        ++at;
    const size_t tagLength = static_cast<size_t>(at - tag);
    if (tagLength == 0 || std::string_view(tag, tagLength) == "record")
        return false;
    bool named = false;
    field.name = std::string_view();
    while (true) {
        const char *before = at;
        while (at < end && IsSpace(*at))
            ++at;
        if (at == end)
            return false;
        if (*at == '>') {
            ++at;
            break;
        }
        if (at == before)
            return false;
        const char *attribute = at;
        while (at < end && IsNameChar(*at))
            ++at;
        const std::string_view attributeName(attribute, static_cast<size_t>(at - attribute));
        while (at < end && IsSpace(*at))
            ++at;
        if (attributeName.empty() || at == end || *at++ != '=')
            return false;
        while (at < end && IsSpace(*at))
            ++at;
        if (at == end || (*at != '"' && *at != '\''))
            return false;
        const char quote = *at++;
        const char *value = at;
        while (at < end && *at != quote && *at != '&' && *at != '<')
            ++at;
        if (at == end || *at != quote)
            return false;
        if (attributeName == "name" && !named) {
            field.name = std::string_view(value, static_cast<size_t>(at - value));
            named = true;
        }
        ++at;
    }
    field.text = at;
    const char *open =
        static_cast<const char *>(std::memchr(at, '<', static_cast<size_t>(end - at)));
    if (open == nullptr)
        return false;
    field.textEnd = open;
    at = open;
    if (end - at < static_cast<std::ptrdiff_t>(tagLength + 3) || at[1] != '/' ||
        std::memcmp(at + 2, tag, tagLength) != 0 || at[2 + tagLength] != '>')
        return false;
    at += tagLength + 3;
    return true;
}

} // namespace

using recintake::Trace;

AdImportRecordParser::AdImportRecordParser() : m_strXML(nullptr), m_bRecord(FALSE) {
    Trace(kRecordParserSource, L"Constructor");
}

AdImportRecordParser::AdImportRecordParser(const AdImportRecordParser &other) = default;

AdImportRecordParser &AdImportRecordParser::operator=(const AdImportRecordParser &other) = default;

AdImportRecordParser::~AdImportRecordParser() {
    Trace(kRecordParserSource, L"Destructor");
    m_strXML = nullptr;
}

void AdImportRecordParser::SetInputData(const char *text) {
    m_pRecordEnd = nullptr;
    recintake::TakePacketText(kRecordParserSource, text, m_strXML, m_pEnd);
}

BOOL AdImportRecordParser::NextRecord() {
    if (m_strXML == nullptr) {
        Trace(kRecordParserSource, L"NextRecord, m_strXML is NULL");
        return FALSE;
    }
    // From a record on, the walk starts inside it: the records it holds are passed over. A record
    // read on the plain road holds only field elements, so the walk starts past its end tag.
    const char *found = m_pRecordEnd != nullptr ? FindRecord(m_pRecordEnd, m_pEnd, 0)
                        : m_bRecord ? FindRecord(m_strXML + sizeof(kRecordTag) - 1, m_pEnd, 1)
                                    : FindRecord(m_strXML, m_pEnd, 0);
    m_pRecordEnd = nullptr;
    if (found != nullptr) {
        m_strXML = found;
        m_bRecord = TRUE;
        Trace(kRecordParserSource, L"NextRecord, m_strXML length = %d",
              static_cast<int>(m_pEnd - found));
    } else {
        m_bRecord = FALSE;
    }
    return m_bRecord;
}

int AdImportRecordParser::GetRecordMap(CMapStringToString &map) {
    // One reading for both: the fields are handed over in the order they were first met, which
    // leaves the map as adding them one by one would.
    recintake::RecordFields fields;
    auto handOver = [&map, &fields] {
        for (int at = 0; at < fields.Added(); ++at)
            map.SetAt(fields.At(at).key, fields.At(at).value);
    };
    try {
        GetRecordFields(fields);
    } catch (...) {
        handOver();
        throw;
    }
    handOver();
    return static_cast<int>(map.GetCount());
}

int AdImportRecordParser::GetRecordFields(recintake::RecordFields &fields) {
    if (m_strXML == nullptr) {
        Trace(kRecordParserSource, L"GetRecordMap, m_strXML is NULL");
        return 0;
    }
    if (!ReadPlainRecord(fields))
        ReadTokens(fields);
    Trace(kRecordParserSource, L"GetRecordMap, fields number = %d", fields.Count());
    return fields.Count();
}

void AdImportRecordParser::ReadTokens(recintake::RecordFields &fields) {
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
    if (!inRecord)
        return;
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
        fields[field.GetAttributeByName(L"name").GetString()] = value;
    }
}

bool AdImportRecordParser::ReadPlainRecord(recintake::RecordFields &fields) {
    // Records mostly hold only plain field elements separated by white space: those are read
    // here straight from the packet, to the same names and values the token reader gives. The
    // fields are kept aside until the record's end is reached, so a record that turns out to be
    // otherwise is read again whole by the token reader.
    const char *at = m_strXML;
    if (!StartsWith(at, m_pEnd, kRecordTag))
        return false;
    at += sizeof(kRecordTag) - 1;
    m_plainFields.clear();
    while (true) {
        while (at < m_pEnd && IsSpace(*at))
            ++at;
        if (StartsWith(at, m_pEnd, kRecordEndTag))
            break;
        if (!ReadPlainField(at, m_pEnd, m_plainFields.emplace_back()))
            return false;
    }
    m_pRecordEnd = at + sizeof(kRecordEndTag) - 1;
    for (const PlainField &field : m_plainFields)
        SetUnescaped(fields[WidenInto(m_name, field.name)], field.text, field.textEnd);
    return true;
}

std::vector<AdHistoryLine> AdImportRecordParser::SplitHistoryLines(const CString &text) {
    std::vector<AdHistoryLine> lines;
    // Room for the few lines a record's history mostly has, made once rather than grown.
    lines.reserve(4);
    // Lines end at CR, LF or CRLF (a last line without an end counts when it is not empty); a
    // line's fields are separated by TABs, and an empty line has none. Every record's history
    // comes through here: nothing is copied.
    const wchar_t *data = text.GetString();
    const size_t length = static_cast<size_t>(text.GetLength());
    auto addLine = [&lines](const wchar_t *begin, const wchar_t *end) {
        AdHistoryLine line;
        for (const wchar_t *start = begin; start != nullptr && begin != end;) {
            if (line.count == AdHistoryLine::kFields)
                return;
            const wchar_t *tab = std::find(start, end, L'\t');
            line.fields[line.count++] = std::wstring_view(start, static_cast<size_t>(tab - start));
            start = tab == end ? nullptr : tab + 1;
        }
        lines.push_back(line);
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
    Trace(kRecordParserSource, L"SplitHistoryLines, result size = %d",
          static_cast<int>(lines.size()));
    return lines;
}

std::list<CMapStringToString *> AdImportRecordParser::ExtractHistoryData(const CString &text) {
    std::list<CMapStringToString *> result;
    for (const AdHistoryLine &line : SplitHistoryLines(text)) {
        auto *map = new CMapStringToString;
        for (size_t f = 0; f < line.count; ++f)
            map->SetAt(kHistoryKeys[f],
                       CString(line.fields[f].data(), static_cast<int>(line.fields[f].size())));
        result.push_back(map);
    }
    Trace(kRecordParserSource, L"ExtractHistoryData, result size = %d",
          static_cast<int>(result.size()));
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
    Trace(kRecordParserSource, L"ExtractAttachmentData, result size = %d",
          static_cast<int>(result.size()));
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
    Trace(kRecordParserSource, L"SplitReferenceListValue, result size = %d",
          static_cast<int>(values.GetSize()));
    return static_cast<int>(values.GetSize());
}

CString AdImportRecordParser::UnEscape(const CString &text) { return Unescaped(CString(text)); }
