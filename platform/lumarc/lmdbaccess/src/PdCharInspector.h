// Finds the characters of one stored text that a code page cannot represent and describes them
// the way the scan reports them: positions and counts in UTF-16 code units, although the text
// itself is native wide (UTF-32) text. Private to lmdbaccess.
#pragma once

#include "PdRowColumnDesc.h"

#include <unicode/uniset.h>

#include <string_view>
#include <vector>

class PdCharInspector {
public:
    // `valid` must outlive the inspector.
    explicit PdCharInspector(const icu::UnicodeSet &valid);

    bool IsValid(UChar32 codePoint) const;

    // True when every character of the stored UTF-8 text is valid: such a value needs no
    // conversion and has nothing to report. Nearly all stored text is, so the scan asks this
    // first, straight on SQLite's bytes. Ill-formed UTF-8 answers false (the full check decides).
    bool IsAllValid(std::string_view utf8) const;

    // False when every character of `value` is valid. Otherwise `badCharsText` receives one
    // entry per invalid character, "Char @ <pos> = '<c>' (U+xxxx)" joined by ", ", where pos is
    // the 0-based UTF-16 offset of the character and xxxx its code point (at least four
    // lower-case digits); `counts` receives per UTF-16 code unit how often it occurs in invalid
    // characters (a character above U+FFFF counts once for each unit of its surrogate pair).
    bool Inspect(std::wstring_view value, CString &badCharsText, PdCharCountMap &counts) const;

private:
    const icu::UnicodeSet &m_valid;
    // The valid set's answers for the Basic Multilingual Plane, looked up without ICU.
    std::vector<bool> m_bmp;
};
