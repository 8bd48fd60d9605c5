// OXmlStream: writes XML to a file as UTF-8: verbatim text, or a whole document from an
// XmlElement tree (declaration, two-blank indentation, attributes in set order, escaped).
#pragma once

#include <afx.h>

#include <cstdio>
#include <functional>

class XmlElement;

class OXmlStream {
public:
    // Creates or replaces the file; `size` and `flag` are accepted for the callers' sake (-1
    // and 1). A file that cannot be opened leaves the stream failed; nothing throws. Written
    // through the one writer (lumarc/ReplacingFile.h): the file takes its place at Close, whole,
    // and not at all when a write failed.
    OXmlStream(const wchar_t *path, int size = -1, int flag = 1);
    // How the file is opened: kCreateNew refuses a file or link that is already in its place,
    // when the stream is opened and again when it is closed.
    enum OpenMode { kTruncate = 0, kCreateNew = 2 };
    OXmlStream(const wchar_t *path, int size, int flag, OpenMode mode);
    ~OXmlStream();
    OXmlStream(const OXmlStream &) = delete;
    OXmlStream &operator=(const OXmlStream &) = delete;

    bool is_open() const;
    bool operator!() const { return !is_open(); }
    // 0 while the file was opened and every write, flush and the closing succeeded; otherwise
    // the errno of the first that failed (it stays after Close, so a writer checks it there).
    int error() const { return m_error; }

    // Nonzero: tab, line feed and carriage return in texts are written as character references.
    // Characters XML 1.0 cannot hold (other C0 controls, lone surrogates, U+FFFE/U+FFFF) are
    // written as U+FFFD whatever the switch says, so the document stays well-formed.
    void DoXmlSafeCC(int on);

    // Whether XML 1.0 can hold the character: TAB, LF, CR, and from the blank on without the
    // surrogates and U+FFFE/U+FFFF.
    static bool CanHold(wchar_t c);
    // `text` as an attribute value for writers that build the text themselves: & < > " escaped,
    // TAB, LF and CR as character references. Stops at the first character XML cannot hold and
    // answers it (`out` then holds what came before); 0 when the whole text is in `out`.
    static wchar_t EscapeAttribute(const CString &text, CString &out);

    // The text as UTF-8, unchanged.
    OXmlStream &operator<<(const CString &text);
    // A whole document: the declaration and the element with everything below it.
    OXmlStream &operator<<(XmlElement &element);

    void Close();

private:
    void Open(const wchar_t *path, OpenMode mode);
    void WriteElement(const XmlElement &element, int depth);
    void WriteEscaped(const CString &text, bool attribute);
    void Put(const std::string &bytes);

    // Keeps the first failure's errno (EIO when the C library gave none).
    void Fail(int error);

    FILE *m_file = nullptr;
    // Puts the written file in its place once it is closed; 0 or the errno.
    std::function<int(bool written)> m_place;
    bool m_safeControls = true;
    int m_error = 0;
};
