// Text helpers of the record-store tests: a CString as a trace label, and "does it contain".
#pragma once

#include <afxstr.h>

#include <string>

namespace lumarc::userdata::testing {

// ASCII text as a narrow string for SCOPED_TRACE and failure messages.
inline std::string Narrow(const CString &text) {
    std::wstring wide(text.GetString());
    return std::string(wide.begin(), wide.end());
}

inline bool Contains(const std::wstring &text, const wchar_t *part) {
    return text.find(part) != std::wstring::npos;
}

inline bool Contains(const CString &text, const wchar_t *part) {
    return Contains(std::wstring(text.GetString()), part);
}

} // namespace lumarc::userdata::testing
