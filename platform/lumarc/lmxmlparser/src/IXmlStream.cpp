// The pull reader of XML text: a raw tokenizer over the input stream, a layer that joins
// adjacent text pieces, and the rule that drops white space between elements.
#include "IXmlStream.h"

#include <KeMessage.h>
#include <KeMsgException.h>

#include "lumarc/text.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Turns a byte stream into start tags, end tags and character data that the caller extracts one at
// a time. A peek or an extraction calls Fill, which runs ReadToken until m_pending holds
// something; Pop then checks the kind of the front token and removes it. m_open holds the names of
// the elements still open, against which end tags are matched, and m_lastWasStart tells Fill
// whether blank text directly follows a start tag. Tokens keep their bytes as UTF-8 and are
// widened by Wide when handed out. Malformed input ends in Fail, which reports the current line.
CString Wide(const std::string &utf8) {
    // Tag names and most text are ASCII: widened straight into the CString. Like the general
    // path, the text ends at a NUL.
    size_t length = 0;
    while (length < utf8.size() && utf8[length] != '\0') {
        // One byte of a multi-byte sequence cannot be widened alone, so a single non-ASCII byte
        // sends the whole string through FromUtf8.
        if (static_cast<unsigned char>(utf8[length]) >= 0x80)
            return CString(lumarc::text::FromUtf8(utf8).c_str());
        ++length;
    }
    CString out;
    if (length == 0)
        return out;
    wchar_t *buffer = out.GetBufferSetLength(static_cast<int>(length));
    for (size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<wchar_t>(utf8[i]);
    out.ReleaseBuffer(static_cast<int>(length));
    return out;
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Empty text counts as all space, so an empty CDATA section between two elements is dropped like
// blanks.
bool AllSpace(const std::string &text) {
    for (char c : text)
        if (!IsSpace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The code must fit in one wchar_t, which for codes above 0xFFFF needs the 32-bit wchar_t of
// Linux; the caller has already limited it to 0x10FFFF.
void AppendUtf8(std::string &out, unsigned long code) {
    std::wstring one(1, static_cast<wchar_t>(code));
    out += lumarc::text::ToUtf8(one);
}

// A CDATA section joins the surrounding text in escaped form, so every character-data token
// reads the same way whatever the document used.
std::string EscapeText(const std::string &raw) {
    std::string out;
    for (char c : raw) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

// The first attribute of that name wins. A missing attribute and one with an empty value both give
// the empty string.
CString XmlSTag::GetAttributeByName(const wchar_t *name) const {
    for (const auto &attribute : m_attributes)
        if (attribute.first == name)
            return attribute.second;
    return CString();
}

// The text is still escaped as in the document, so references such as &amp; are left for the
// caller to resolve. The argument is ignored.
CString XmlCharData::GetImage(void *) const { return Wide(m_utf8); }

// The stream is used in place, not copied, so it must outlive the reader. The last argument is
// ignored.
IXmlStream::IXmlStream(std::istream &in, bool keepWhiteSpace, bool)
    : m_in(in), m_keepWhiteSpace(keepWhiteSpace) {}

// Straight from the buffer: a sentry per character would cost more than the parsing itself.
int IXmlStream::Peek() {
    std::streambuf *buffer = m_in.rdbuf();
    return buffer == nullptr ? EOF : buffer->sgetc();
}

// Lines are counted here and nowhere else, so input has to be consumed through Take for the line
// in Fail to be right. Reading from the buffer leaves the stream's own eof and fail flags
// untouched.
int IXmlStream::Take() {
    std::streambuf *buffer = m_in.rdbuf();
    int c = buffer == nullptr ? EOF : buffer->sbumpc();
    if (c == '\n')
        ++m_line;
    return c;
}

// The line is where reading stopped, not where the faulty construct began: an unclosed comment is
// reported at the end of the input. Callers carry on as if this does not return; ReadToken, for
// one, pops m_open right after its check.
void IXmlStream::Fail(const char *what) const {
    CString text;
    text.Format(L"XML error at line %ld: %hs", m_line, what);
    KeMessage message(text);
    message.SetType(3);
    ThrowKeMsgException(message);
}

void IXmlStream::SkipSpace() {
    while (IsSpace(Peek()))
        Take();
}

// Consumes everything up to and including the terminator.
void IXmlStream::SkipPast(const char *terminator) {
    size_t length = std::strlen(terminator);
    std::string tail;
    while (true) {
        int c = Take();
        if (c == EOF)
            Fail("unterminated markup");
        tail += static_cast<char>(c);
        // The tail is a sliding window over the last bytes read, so overlapping starts are found:
        // for "--->" it goes from "---" to "-->" and matches.
        if (tail.size() > length)
            tail.erase(0, 1);
        if (tail == terminator)
            return;
    }
}

void IXmlStream::SkipDoctype() {
    // An internal subset may hold '>' inside its brackets.
    int depth = 0;
    while (true) {
        int c = Take();
        if (c == EOF)
            Fail("unterminated DOCTYPE");
        // In "<!DOCTYPE r [<!ELEMENT r ANY>]>" the first '>' is met at depth 1 and passed over;
        // the one after ']' is met at depth 0 and ends the skipping.
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        else if (c == '>' && depth <= 0)
            return;
    }
}

// Stops in front of the delimiter and leaves it for the caller to check. Other bytes are taken as
// they come, so a prefix with its colon stays part of the name.
std::string IXmlStream::ReadName() {
    std::string name;
    while (true) {
        int c = Peek();
        if (c == EOF || IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' ||
            c == '\'')
            break;
        name += static_cast<char>(Take());
    }
    if (name.empty())
        Fail("a name was expected");
    return name;
}

// Expects '<' to be consumed already. Each pass of the loop either ends the tag or reads one
// attribute, whose value is unescaped here, unlike character data.
void IXmlStream::ReadStartTag(Token &token) {
    token.type = XmlToken_STag;
    token.name = ReadName();
    while (true) {
        SkipSpace();
        int c = Peek();
        if (c == EOF)
            Fail("unterminated start tag");
        if (c == '/') {
            Take();
            if (Take() != '>')
                Fail("'>' expected after '/'");
            // ReadToken sees this flag and supplies the matching end tag itself.
            token.empty = true;
            return;
        }
        if (c == '>') {
            Take();
            return;
        }
        std::string name = ReadName();
        SkipSpace();
        if (Take() != '=')
            Fail("'=' expected after an attribute name");
        SkipSpace();
        int quote = Take();
        if (quote != '"' && quote != '\'')
            Fail("a quoted attribute value was expected");
        std::string value;
        while (true) {
            int v = Take();
            // XML forbids a raw '<' in a value, so a forgotten closing quote is noticed at the
            // next tag instead of swallowing the rest of the document.
            if (v == EOF || v == '<')
                Fail("unterminated attribute value");
            if (v == quote)
                break;
            if (v != '&') {
                value += static_cast<char>(v);
                continue;
            }
            std::string reference;
            while (true) {
                int r = Take();
                if (r == EOF || r == quote)
                    Fail("unterminated reference");
                if (r == ';')
                    break;
                reference += static_cast<char>(r);
            }
            if (reference == "amp")
                value += '&';
            else if (reference == "lt")
                value += '<';
            else if (reference == "gt")
                value += '>';
            else if (reference == "apos")
                value += '\'';
            else if (reference == "quot")
                value += '"';
            else if (reference.size() > 1 && reference[0] == '#') {
                // Only a small x marks hexadecimal, as in XML: "#x41" is read from "41" in base 16
                // and gives 'A', while "#X41" is tried as decimal and fails at the X.
                bool hex = reference[1] == 'x';
                const char *digits = reference.c_str() + (hex ? 2 : 1);
                char *end = nullptr;
                unsigned long code = std::strtoul(digits, &end, hex ? 16 : 10);
                // strtoul stops quietly at the first character it cannot use, so the end pointer
                // must have reached the terminator, or "#12z" would pass as 12.
                if (*digits == '\0' || *end != '\0' || code == 0 || code > 0x10FFFF)
                    Fail("bad character reference");
                AppendUtf8(value, code);
            } else {
                // The DOCTYPE is skipped unread, so entities declared there are unknown and end
                // here too; just the five predefined names are resolved.
                Fail("unknown entity reference");
            }
        }
        token.attributes.emplace_back(name, value);
    }
}

// Blanks may follow the name but not precede it, since ReadName fails on an empty name. ReadToken
// does the matching against m_open.
void IXmlStream::ReadEndTag(Token &token) {
    token.type = XmlToken_ETag;
    token.name = ReadName();
    SkipSpace();
    if (Take() != '>')
        Fail("'>' expected in an end tag");
}

// Returns true with one token in `token`. False means either that markup or blanks were skipped,
// or that an empty element was read and its two tokens were put in m_pending directly, so the
// caller has to look there after a false.
bool IXmlStream::ReadToken(Token &token) {
    token = Token();
    int c = Peek();
    if (c == EOF) {
        if (!m_open.empty())
            Fail("the document ends inside an element");
        token.type = XmlToken_EOF;
        return true;
    }
    if (c != '<') {
        token.type = XmlToken_CharData;
        for (int d = Peek(); d != EOF && d != '<'; d = Peek())
            token.text += static_cast<char>(Take());
        // Around the root only white space is allowed, and it is dropped even when
        // m_keepWhiteSpace is set.
        if (m_open.empty()) {
            if (!AllSpace(token.text))
                Fail("text outside the root element");
            return false;
        }
        return true;
    }
    Take();
    c = Peek();
    // The XML declaration takes this path as well, so the encoding it names is not looked at and
    // the bytes are taken as UTF-8.
    if (c == '?') {
        SkipPast("?>");
        return false;
    }
    if (c == '!') {
        Take();
        if (Peek() == '-') {
            Take();
            if (Take() != '-')
                Fail("bad comment");
            SkipPast("-->");
            return false;
        }
        if (Peek() == '[') {
            std::string opening;
            // The '[' was only peeked at, so the seven characters taken here include it.
            for (int i = 0; i < 7; ++i)
                opening += static_cast<char>(Take());
            if (opening != "[CDATA[")
                Fail("bad CDATA section");
            if (m_open.empty())
                Fail("CDATA outside the root element");
            std::string raw;
            while (true) {
                int d = Take();
                if (d == EOF)
                    Fail("unterminated CDATA section");
                raw += static_cast<char>(d);
                // Testing the last three bytes after each one handles runs of brackets: "]]]>"
                // ends the section and leaves one ']' in the text.
                if (raw.size() >= 3 && raw.compare(raw.size() - 3, 3, "]]>") == 0) {
                    raw.resize(raw.size() - 3);
                    break;
                }
            }
            token.type = XmlToken_CharData;
            token.text = EscapeText(raw);
            return true;
        }
        SkipDoctype();
        return false;
    }
    if (c == '/') {
        Take();
        ReadEndTag(token);
        // An end tag must name the innermost open element: in "<r><f></r>" the last entry is "f",
        // so "r" is refused. The empty test comes first because back() needs an entry.
        if (m_open.empty() || m_open.back() != token.name)
            Fail("the end tag does not match the open element");
        m_open.pop_back();
        return true;
    }
    ReadStartTag(token);
    if (m_open.empty()) {
        // m_rootSeen stays set after the root has closed, which is how "<r></r><s/>" is caught at
        // s.
        if (m_rootSeen)
            Fail("a second root element");
        m_rootSeen = true;
    }
    if (token.empty) {
        // Reported as a start tag and its end tag; nothing stays open.
        Token end;
        end.type = XmlToken_ETag;
        // The name has to be copied before the start token is moved into the queue on the next
        // line.
        end.name = token.name;
        m_pending.push_back(std::move(token));
        m_pending.push_back(std::move(end));
        return false;
    }
    m_open.push_back(token.name);
    // Tested after the push, so exactly kDepthLimit open elements pass and one more fails. An
    // empty element has returned above and does not count.
    if (m_open.size() > kDepthLimit)
        Fail("the elements nest deeper than the limit of 256 levels");
    return true;
}

// Returns at once when a token is already queued, so repeated peeks read nothing. Text needs a
// look ahead to the next tag, because that tag decides whether blanks are kept.
void IXmlStream::Fill() {
    while (m_pending.empty()) {
        Token token;
        if (!ReadToken(token)) {
            if (!m_pending.empty())
                m_lastWasStart = false; // an empty element ends with its end tag
            continue;
        }
        if (token.type != XmlToken_CharData) {
            m_lastWasStart = token.type == XmlToken_STag;
            m_pending.push_back(std::move(token));
            break;
        }
        // Join the text pieces (text, CDATA, text around comments) up to the next tag.
        Token next;
        while (true) {
            if (!ReadToken(next)) {
                // False with a filled queue means an empty element was read, which ends the text;
                // false with an empty queue was only a skipped comment or instruction, and joining
                // goes on.
                if (!m_pending.empty())
                    break;
                continue;
            }
            if (next.type != XmlToken_CharData)
                break;
            token.text += next.text;
        }
        std::vector<Token> after;
        // The queue is emptied so that the text can go in ahead of the tokens read after it.
        after.swap(m_pending); // an empty element read while looking ahead
        // When an empty element ended the text, `next` holds no usable token, and what follows is
        // a start tag anyway.
        bool followedByEnd = after.empty() ? next.type == XmlToken_ETag : false;
        // Blank text survives only as the whole content of an element: "<f> </f>" keeps its blank,
        // while the line break in "<r>\n<f/></r>" goes. m_lastWasStart still describes the tag
        // before the text here, so it may be updated only afterwards.
        bool deliver =
            !AllSpace(token.text) || m_keepWhiteSpace || (m_lastWasStart && followedByEnd);
        if (deliver)
            m_pending.push_back(std::move(token));
        if (after.empty()) {
            m_lastWasStart = next.type == XmlToken_STag;
            m_pending.push_back(std::move(next));
        } else {
            for (Token &held : after)
                m_pending.push_back(std::move(held));
            m_lastWasStart = false;
        }
    }
}

// Leaves the token queued. No extraction operator takes the end-of-input token, so once reached it
// is answered again on each call.
XmlToken_t IXmlStream::GetNextTokenType() {
    Fill();
    return m_pending.front().type;
}

// Gives FALSE and leaves `name` alone unless a start tag comes next; the tag stays queued either
// way.
BOOL IXmlStream::GetNextTokenName(CString &name) {
    Fill();
    if (m_pending.front().type != XmlToken_STag)
        return FALSE;
    name = Wide(m_pending.front().name);
    return TRUE;
}

// The kind is checked before anything is removed, so after a mismatch the token is still at the
// front of the queue.
IXmlStream::Token IXmlStream::Pop(XmlToken_t expected) {
    Fill();
    if (m_pending.front().type != expected)
        Fail("a different kind of token was expected");
    Token token = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    return token;
}

IXmlStream &IXmlStream::operator>>(XmlSTag &tag) {
    Token token = Pop(XmlToken_STag);
    tag.m_name = Wide(token.name);
    tag.m_empty = token.empty;
    // Cleared so that one XmlSTag can be reused for tag after tag without collecting old
    // attributes.
    tag.m_attributes.clear();
    for (const auto &attribute : token.attributes)
        tag.m_attributes.emplace_back(Wide(attribute.first), Wide(attribute.second));
    return *this;
}

IXmlStream &IXmlStream::operator>>(XmlETag &tag) {
    tag.m_name = Wide(Pop(XmlToken_ETag).name);
    return *this;
}

IXmlStream &IXmlStream::operator>>(XmlCharData &data) {
    data.m_utf8 = Pop(XmlToken_CharData).text;
    return *this;
}
