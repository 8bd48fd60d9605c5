// Short names for the text rules the mail handler repeats: blanks are the space only, and
// "ignoring letter case" is the mail runtime's text comparison; a text's size is its UTF-8 bytes.
#pragma once

#include "lumarc/text.h"
#include "mail/basic_strings.h"

#include <cwchar>
#include <string>

namespace postrider {

// Separates a command line's words and folds into a field's continuation like a space.
constexpr wchar_t kIdeographicSpace = 0x3000;

inline size_t Utf8Size(const std::wstring &text) { return lumarc::text::ToUtf8(text).size(); }

inline std::wstring TrimBlanks(const std::wstring &text) { return lumarc::mail::Trim(text); }
inline std::wstring TrimLeadingBlanks(const std::wstring &text) {
    return lumarc::mail::LTrim(text);
}
inline std::wstring Lower(const std::wstring &text) { return lumarc::mail::LCase(text); }
inline bool StartsWith(const std::wstring &text, const wchar_t *prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}
inline bool EqualNoCase(const std::wstring &a, const std::wstring &b) {
    return lumarc::mail::StrComp(a, b, lumarc::mail::Compare::kText) == 0;
}

} // namespace postrider
