// OXmlStream: the platform's XML file writer, over the one replacing writer.
#include "OXmlStream.h"

#include "XmlElement.h"

#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

// Converts text or an element tree to UTF-8 and sends it through Put to the temporary file of a
// ReplacingFile. Open sets both m_file and m_place, or records an error and leaves both empty.
// Fail keeps the first error in m_error, and Close reads it to decide whether m_place commits or
// discards. The destructor closes too, but the result is then lost, so a writer that needs it
// calls Close and then error().
OXmlStream::OXmlStream(const wchar_t *path, int, int) { Open(path, kTruncate); }

OXmlStream::OXmlStream(const wchar_t *path, int, int, OpenMode mode) { Open(path, mode); }

OXmlStream::~OXmlStream() { Close(); }

void OXmlStream::Open(const wchar_t *path, OpenMode mode) {
    if (!path) {
        Fail(EINVAL);
        return;
    }
    const std::string name = lumarc::text::ToUtf8(path);
    const bool createNew = mode == kCreateNew;
    // A link in the file's place refuses a new file too, dangling or not.
    struct stat standing {};
    if (createNew && ::lstat(name.c_str(), &standing) == 0) {
        Fail(EEXIST);
        return;
    }
    // Shared because the std::function in m_place must be copyable; its lambda keeps the
    // ReplacingFile alive until Close.
    auto file = std::make_shared<lumarc::files::ReplacingFile>(name);
    if (const int error = file->Open()) {
        Fail(error);
        return;
    }
    // Without O_CREAT a missing temporary is an error instead of a new file.
    const int fd = ::open(file->Temporary().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return;
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        // The errno must be read before close can change it. After a failed fdopen the descriptor
        // still has to be closed by hand; after a successful one fclose does it.
        Fail(errno);
        ::close(fd);
        return;
    }
    // Set last, so that after each early return above Close finds nothing to place.
    m_place = [file, name, createNew](bool written) {
        if (!written) {
            file->Discard();
            // Close passes false only when m_error is already set, so Fail ignores this value and
            // the first error stands.
            return EIO;
        }
        return createNew ? file->CommitAs(name) : file->Commit();
    };
}

void OXmlStream::Fail(int error) {
    // A zero must not be stored for a failure, because Close takes zero as success and would
    // commit the file.
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

bool OXmlStream::is_open() const { return m_file != nullptr; }

void OXmlStream::DoXmlSafeCC(int on) { m_safeControls = on != 0; }

// Flush and fclose come before m_place, since a failure in either must turn the commit into a
// discard. Both members are cleared, so a second call, such as the destructor's after an explicit
// Close, does nothing.
void OXmlStream::Close() {
    if (m_file) {
        // Buffered bytes reach the file only here, so a full disk may first show now.
        errno = 0;
        if (std::fflush(m_file) != 0)
            Fail(errno);
        errno = 0;
        if (std::fclose(m_file) != 0)
            Fail(errno);
        // fclose gives up the stream even when it fails, so the pointer is dropped in both cases.
        m_file = nullptr;
    }
    if (m_place) {
        const int placed = m_place(m_error == 0);
        if (placed != 0)
            Fail(placed);
        m_place = nullptr;
    }
}

void OXmlStream::Put(const std::string &bytes) {
    // On a stream that failed to open, writing is a silent no-op and error() keeps the reason.
    if (!m_file)
        return;
    // Cleared so that an old errno is not blamed; if fwrite sets none, Fail records EIO.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        Fail(errno);
}

OXmlStream &OXmlStream::operator<<(const CString &text) {
    Put(lumarc::text::ToUtf8(static_cast<const wchar_t *>(text)));
    return *this;
}

OXmlStream &OXmlStream::operator<<(XmlElement &element) {
    Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    WriteElement(element, 0);
    // Flushing here lets error() show a write failure before Close; the file is still not in its
    // place.
    errno = 0;
    if (m_file && std::fflush(m_file) != 0)
        Fail(errno);
    return *this;
}

// Calls itself for each sub-element with depth + 1, so a child of the root is indented by two
// blanks. Names are written as they are; only attribute values are escaped.
void OXmlStream::WriteElement(const XmlElement &element, int depth) {
    std::string indent(2 * depth, ' ');
    Put(indent + "<" + lumarc::text::ToUtf8(static_cast<const wchar_t *>(element.GetName())));
    for (int i = 0; i < element.GetNumberofAttributes(); ++i) {
        const auto &attribute = element.GetAttribute(i);
        // A name set twice without replacement is written once, as XML allows no repeats.
        bool seen = false;
        // The earlier attribute wins, as in XmlElement::GetAttributeByName: x set to 1 and then
        // appended as 2 is written as 1.
        for (int j = 0; j < i && !seen; ++j)
            seen = element.GetAttribute(j).first == attribute.first;
        if (seen)
            continue;
        Put(" " + lumarc::text::ToUtf8(static_cast<const wchar_t *>(attribute.first)) + "=\"");
        WriteEscaped(attribute.second, true);
        Put("\"");
    }
    if (element.GetNumberofSubElements() == 0) {
        Put("/>\n");
        return;
    }
    Put(">\n");
    for (int i = 0; i < element.GetNumberofSubElements(); ++i)
        WriteElement(*element.GetSubElement(i), depth + 1);
    Put(indent + "</" + lumarc::text::ToUtf8(static_cast<const wchar_t *>(element.GetName())) +
        ">\n");
}

namespace {

// The one escaping of the writer: & < > always, " in attribute values, TAB, LF and CR as
// character references in attribute values (a reader would turn them into blanks) and, when
// asked, in texts. A character XML cannot hold becomes `replacement`, or, when that is 0, ends
// the escaping and is answered.
wchar_t Escape(const wchar_t *text, bool attribute, bool referenceControls, wchar_t replacement,
               std::wstring &out) {
    for (const wchar_t *p = text; *p; ++p) {
        const wchar_t c = *p;
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += attribute ? L"&quot;" : L"\"";
            break;
        case L'\t':
        case L'\n':
        case L'\r':
            // The reference is decimal, so a TAB becomes &#9; and a line feed &#10;.
            if (referenceControls || attribute)
                out += L"&#" + std::to_wstring(static_cast<int>(c)) + L";";
            else
                out += c;
            break;
        default:
            if (OXmlStream::CanHold(c))
                out += c;
            else if (replacement != 0)
                out += replacement;
            else
                return c;
        }
    }
    return 0;
}

} // namespace

bool OXmlStream::CanHold(wchar_t c) {
    // Unsigned, so a negative wchar_t becomes a huge value and is refused by the upper limit.
    const auto u = static_cast<unsigned long>(c);
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) ||
           (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

wchar_t OXmlStream::EscapeAttribute(const CString &text, CString &out) {
    std::wstring escaped;
    // The zero replacement makes Escape stop: for "a<", U+0001 and "b" `out` gets "a&lt;" and the
    // answer is 1.
    const wchar_t refused = Escape(text, true, true, 0, escaped);
    out = escaped.c_str();
    return refused;
}

void OXmlStream::WriteEscaped(const CString &text, bool attribute) {
    std::wstring out;
    // With a replacement given, Escape runs to the end of the text, so its answer can be ignored.
    Escape(text, attribute, m_safeControls, L'\uFFFD', out);
    Put(lumarc::text::ToUtf8(out));
}
