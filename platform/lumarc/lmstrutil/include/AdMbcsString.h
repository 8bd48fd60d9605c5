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

    // `length` bytes of `charset` as wide text, as cvtToTchar gives them, decoded straight into
    // `out` without a copy of the bytes: for a reader that holds the bytes already. `out` is given
    // room for `length` characters at once, the most the bytes of any set decode to.
    static BOOL cvtToTchar(const AdCharset &charset, const char *bytes, size_t length,
                           CString &out);

    // `count` UTF-16 units as wide text in `out`, the same text as the units converted into
    // UTF-8 and read back with cvtToTchar, without those copies. FALSE, and `out` empty, when a
    // unit is a lone surrogate.
    static BOOL cvtUTF16ToTchar(const char16_t *units, size_t count, CString &out);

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
