// Byte strings in a character set, converted through the platform's code-page helpers, which
// never best-fit and say when a character had to be replaced.
#include "AdMbcsString.h"

#include <lumarc/codepage.h>
#include <lumarc/text.h>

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
    out.Empty();
    if (!m_charset.isValid())
        return FALSE;
    out = lumarc::win::FromCodePage(m_charset.getCodePage(), m_bytes).c_str();
    return TRUE;
}

void AdMbcsString::setData(const AdCharset &charset, const char *bytes, int length) {
    m_charset = charset;
    m_bytes.assign(bytes ? bytes : "", bytes && length > 0 ? static_cast<size_t>(length) : 0);
}

int AdMbcsString::getLength() const { return static_cast<int>(m_bytes.size()); }

const char *AdMbcsString::getData() const { return m_bytes.c_str(); }

const AdCharset &AdMbcsString::getCharset() const { return m_charset; }
