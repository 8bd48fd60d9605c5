// Byte strings in a character set, converted through the platform's code-page helpers, which
// never best-fit and say when a character had to be replaced.
#include "AdMbcsString.h"

#include <lumarc/codepage.h>
#include <lumarc/text.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

namespace {

// A high surrogate not followed by a low one, or a low one not preceded by a high one, stands
// for no character and so has no mapping in any set.
bool HasLoneSurrogate(std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return true;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// Builds a CString from decoded pieces. The text ends at its first NUL, as a CString made from the
// C string of the whole decoded text does; the rest of the pieces are dropped.
class TextUpToNul {
public:
    TextUpToNul(CString &out, size_t room) : m_out(out) {
        m_out.Empty();
        m_out.Preallocate(
            static_cast<int>(std::min<size_t>(room, std::numeric_limits<int>::max())));
    }

    void operator()(std::wstring_view piece) {
        if (m_ended)
            return;
        const size_t end = piece.find(L'\0');
        m_ended = end != std::wstring_view::npos;
        piece = piece.substr(0, end);
        m_out.Append(piece.data(), static_cast<int>(piece.size()));
    }

private:
    CString &m_out;
    bool m_ended = false;
};

} // namespace

AdMbcsString::AdMbcsString() : m_charset(CP_UTF8) {}

BOOL AdMbcsString::cvtFromTchar(const AdCharset &charset, const wchar_t *text, int /*kind*/) {
    m_charset = charset;
    m_bytes.clear();
    if (!charset.isValid())
        return FALSE;
    bool lossy = false;
    m_bytes = lumarc::win::ToCodePage(charset.getCodePage(), text ? text : L"", &lossy);
    return lossy ? FALSE : TRUE;
}

BOOL AdMbcsString::cvtFromUTF16(const AdCharset &charset, const char16_t *units, int count,
                                int /*kind*/) {
    m_charset = charset;
    m_bytes.clear();
    const std::u16string_view view = units && count > 0
                                         ? std::u16string_view(units, static_cast<size_t>(count))
                                         : std::u16string_view();
    if (!charset.isValid() || HasLoneSurrogate(view))
        return FALSE;
    bool lossy = false;
    std::string bytes =
        lumarc::win::ToCodePage(charset.getCodePage(), lumarc::text::FromUtf16(view), &lossy);
    if (lossy)
        return FALSE;
    m_bytes = std::move(bytes);
    return TRUE;
}

BOOL AdMbcsString::cvtToTchar(CString &out, int /*kind*/) const {
    return cvtToTchar(m_charset, m_bytes.data(), m_bytes.size(), out);
}

BOOL AdMbcsString::cvtToTchar(const AdCharset &charset, const char *bytes, size_t length,
                              CString &out) {
    out.Empty();
    if (!charset.isValid())
        return FALSE;
    TextUpToNul text(out, length);
    // A conversion that breaks off gives the empty text, as it always has.
    if (!lumarc::win::FromCodePage(charset.getCodePage(),
                                   std::string_view(bytes ? bytes : "", bytes ? length : 0),
                                   std::ref(text)))
        out.Empty();
    return TRUE;
}

BOOL AdMbcsString::cvtUTF16ToTchar(const char16_t *units, size_t count, CString &out) {
    out.Empty();
    const std::u16string_view view =
        units && count > 0 ? std::u16string_view(units, count) : std::u16string_view();
    if (HasLoneSurrogate(view))
        return FALSE;
    // In pieces, so that no whole wide copy stands beside the one kept; a piece never ends
    // between the halves of a pair.
    constexpr size_t kPieceUnits = 8192;
    TextUpToNul text(out, view.size());
    for (size_t at = 0; at < view.size();) {
        size_t end = std::min(view.size(), at + kPieceUnits);
        if (end < view.size() && view[end - 1] >= 0xD800 && view[end - 1] <= 0xDBFF)
            --end;
        text(lumarc::text::FromUtf16(view.substr(at, end - at)));
        at = end;
    }
    return TRUE;
}

void AdMbcsString::setData(const AdCharset &charset, const char *bytes, int length) {
    m_charset = charset;
    m_bytes.assign(bytes ? bytes : "", bytes && length > 0 ? static_cast<size_t>(length) : 0);
}

int AdMbcsString::getLength() const { return static_cast<int>(m_bytes.size()); }

const char *AdMbcsString::getData() const { return m_bytes.c_str(); }

const AdCharset &AdMbcsString::getCharset() const { return m_charset; }
