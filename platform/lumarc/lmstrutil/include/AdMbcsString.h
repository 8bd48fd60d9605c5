// Bytes of text in a character set, made from wide or UTF-16 text and turned back into wide text.
// A character the set cannot hold is never silently replaced by a look-alike: conversions report
// it by returning FALSE.
#pragma once

#include "AdCharset.h"

#include <afx.h>

#include <string>

class AdMbcsString {
public:
    AdMbcsString();

    // Converts `text` into `charset`. A character the set lacks becomes "?" and the result is
    // FALSE; the bytes are always complete. `kind` 1 is the plain
    // conversion, the only one there is.
    BOOL cvtFromTchar(const AdCharset &charset, const wchar_t *text, int kind);

    // Converts `count` UTF-16 units. FALSE, and no bytes, when a unit has no mapping in the set
    // (a lone surrogate has none in any set); nothing is substituted. `kind` is unused (0).
    BOOL cvtFromUTF16(const AdCharset &charset, const char16_t *units, int count, int kind = 0);

    // The bytes as wide text; a byte sequence the set does not define becomes U+FFFD. FALSE only
    // when the set has no converter. `kind` is unused (0).
    BOOL cvtToTchar(CString &out, int kind = 0) const;

    // Takes bytes already in `charset`, as converters that substitute produce them.
    void setData(const AdCharset &charset, const char *bytes, int length);

    // Bytes without the terminator.
    int getLength() const;
    // The bytes, zero-terminated.
    const char *getData() const;
    const AdCharset &getCharset() const;

private:
    AdCharset m_charset;
    std::string m_bytes;
};
