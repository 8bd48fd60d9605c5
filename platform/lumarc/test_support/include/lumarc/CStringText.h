// Test-only: a CString's text as UTF-8 (file names, the sqlite3 shell's and Python's input,
// failure messages) and UTF-8 text as a CString, for the tests of the libraries that take and
// give CStrings.
#pragma once

#include <afxstr.h>
#include <lumarc/text.h>

#include <string>

namespace lumarc::testing {

inline std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

inline CString Wide(const std::string &utf8) {
    return CString(lumarc::text::FromUtf8(utf8).c_str());
}

} // namespace lumarc::testing
