// IXmlStream: the platform's pull reader of XML text. It hands out a document as a stream of
// start tags, end tags and character data, read lazily from a narrow (UTF-8) input stream, so a
// caller can walk a large packet element by element without building a tree.
//
// What callers may rely on:
// - the declaration, processing instructions, comments and a DOCTYPE are skipped;
// - an empty element (<a/>) is reported as a start tag followed by its end tag;
// - white space between elements is never delivered, so a pretty-printed document reads like a
//   compact one; white space that is the whole content of an element (<a> </a>) is delivered;
// - character data is handed out in its escaped form (references are not replaced, a CDATA
//   section is escaped), so the caller decides how to unescape it, exactly once; attribute values
//   are unescaped;
// - malformed text (an unclosed tag, a mismatched end tag, a bad attribute) throws a
//   KeMsgException naming the line;
// - no entity a DOCTYPE declares is ever expanded (only the predefined ones and character
//   references in attribute values), and elements nested deeper than kDepthLimit throw, so
//   what a document costs is bounded by its size.
#pragma once

#include <afx.h>

#include <istream>
#include <string>
#include <utility>
#include <vector>

enum XmlToken_t {
    XmlToken_STag = 0,
    XmlToken_ETag = 1,
    XmlToken_CharData = 2,
    XmlToken_EOF = 3,
};

class XmlSTag {
public:
    CString GetName() const { return m_name; }
    // "" when the tag has no such attribute (names compare exactly).
    CString GetAttributeByName(const wchar_t *name) const;
    int GetNumberofAttributes() const { return static_cast<int>(m_attributes.size()); }
    BOOL IsEmptyElement() const { return m_empty; }

private:
    friend class IXmlStream;
    CString m_name;
    std::vector<std::pair<CString, CString>> m_attributes;
    BOOL m_empty = FALSE;
};

class XmlETag {
public:
    CString GetName() const { return m_name; }

private:
    friend class IXmlStream;
    CString m_name;
};

class XmlCharData {
public:
    // The text as it stands in the document (escaped). The converter is accepted for callers that
    // pass one; the text is always decoded from UTF-8.
    CString GetImage(void *converter = nullptr) const;

private:
    friend class IXmlStream;
    std::string m_utf8;
};

class IXmlStream {
public:
    // `keepWhiteSpace` delivers white space between elements as character data too;
    // `validate` is accepted and has no effect (the reader checks well-formedness only).
    static constexpr size_t kDepthLimit = 256;

    explicit IXmlStream(std::istream &in, bool keepWhiteSpace = false, bool validate = false);
    IXmlStream(const IXmlStream &) = delete;
    IXmlStream &operator=(const IXmlStream &) = delete;

    XmlToken_t GetNextTokenType();
    // The name of the next token when it is a start tag; FALSE otherwise.
    BOOL GetNextTokenName(CString &name);

    // Each takes the next token, which must be of its kind (otherwise a KeMsgException).
    IXmlStream &operator>>(XmlSTag &tag);
    IXmlStream &operator>>(XmlETag &tag);
    IXmlStream &operator>>(XmlCharData &data);

private:
    struct Token {
        XmlToken_t type = XmlToken_EOF;
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string text;
        bool empty = false;
    };

    void Fill();
    bool ReadToken(Token &token);
    void ReadMarkup(Token &token);
    void ReadStartTag(Token &token);
    void ReadEndTag(Token &token);
    std::string ReadName();
    void SkipSpace();
    void SkipPast(const char *terminator);
    void SkipDoctype();
    int Peek();
    int Take();
    [[noreturn]] void Fail(const char *what) const;
    Token Pop(XmlToken_t expected);

    std::istream &m_in;
    bool m_keepWhiteSpace;
    std::vector<Token> m_pending; // tokens read ahead, at most two
    std::vector<std::string> m_open;
    bool m_rootSeen = false;
    bool m_lastWasStart = false;
    long m_line = 1;
};
